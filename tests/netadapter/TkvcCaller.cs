// SPDX-License-Identifier: Apache-2.0
// A managed caller of the adapter library, the way a .NET program uses it:
// through the declarations shipped for callers (netadapter/Tkvc.cs), pointer
// results read as GBK text (code page 936).
// Runs open -> PIN (and a refused PIN change) -> sign -> verify -> client
// sign -> IC code -> key state -> unit info -> seal/open -> close on the card
// in the first reader, every declaration once, and exits with 0 when every
// step gave what it should.
//
//   mono TkvcCaller.exe SIGNED-DATA-PEM SERVER-SIGNATURE-PEM
using System;
using System.Runtime.InteropServices;
using System.Text;
using Veska;

static class Program
{
    static int failures;

    static string Text(IntPtr block) { return Tkvc.Text(block); }
    static byte[] GbkText(string text) { return Tkvc.GbkText(text); }

    static void Check(string step, int result, IntPtr errText)
    {
        Console.WriteLine(step + ": " + result + (result != 0 ? " " + Text(errText) : ""));
        if (result != 0) ++failures;
    }

    static int Main(string[] args)
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        IntPtr err;
        Check("open", Tkvc.TKVInitCardNet(out err), err);
        Check("pin", Tkvc.TKVVerifyPasswordNet("12345678", out err), err);
        int wrongOld = Tkvc.TKVChangePwdNet("1234567", "87654321", out err);
        Console.WriteLine("change with a short PIN: " + wrongOld + " " + Text(err));
        if (wrongOld == 0 || Text(err).Length == 0) ++failures;

        IntPtr signature;
        uint length;
        Check("sign", Tkvc.TKVSignDataNet("managed caller", out signature, out length, out err), err);
        if (length != 172 || Text(signature).Length != 172) { Console.WriteLine("sign length " + length); ++failures; }
        Console.WriteLine("signature text: " + Text(signature));
        Check("verify data", Tkvc.TKVVerifySignDataNet(Encoding.ASCII.GetString(Convert.FromBase64String(args[0])), args[1], out err), err);

        IntPtr clientRandom;
        Check("client sign", Tkvc.TKVCLientSignDataNet("c2VydmVyIHJhbmRvbSAxNg==", out signature,
                                                       out length, out clientRandom, out err), err);
        if (Text(signature).Length != length || Text(clientRandom).Length == 0) { Console.WriteLine("client sign results"); ++failures; }

        IntPtr icCode;
        Check("ic code", Tkvc.TKVGetICCodeNet(out icCode, out err), err);
        Console.WriteLine("ic code: " + Text(icCode));
        int keyState;
        int unsupported = Tkvc.TKVGetKeyStateEXNet(out keyState, out err);
        Console.WriteLine("key state: " + unsupported + " " + Text(err));
        if (unsupported != 54090 || Text(err) != "不支持该功能!") ++failures;

        Check("verify", Tkvc.TKVClientVerifyNet(args[0], args[1], null, out err), err);
        int refused = Tkvc.TKVClientVerifyNet(args[0], "AAAA" + args[1].Substring(4), null, out err);
        Console.WriteLine("changed signature: " + refused + " " + Text(err));
        if (refused == 0) ++failures;

        IntPtr value;
        Check("unit", Tkvc.TKVGetUnitInfoNet(2, out value, out err), err);
        Console.WriteLine("unit 2: " + Text(value));
        int bad = Tkvc.TKVGetUnitInfoNet(14, out value, out err);
        Console.WriteLine("unit 14: " + bad + " " + Text(err));
        if (bad != 54020 || Text(err) != "参数错误!") ++failures;

        IntPtr pem;
        uint pemLength = 1000;
        Check("seal", Tkvc.TKVSealEnvelopeNet(GbkText("托管调用者的信封"), out pem, ref pemLength, out err), err);
        IntPtr plain;
        uint plainLength = 500;
        Check("open envelope", Tkvc.TKVOpenEnvelopeNet(Text(pem), out plain, ref plainLength, out err), err);
        byte[] plainBytes = new byte[plainLength];
        Marshal.Copy(plain, plainBytes, 0, (int)plainLength);
        if (Tkvc.Gbk.GetString(plainBytes) != "托管调用者的信封") { Console.WriteLine("envelope text differs"); ++failures; }

        Check("close", Tkvc.TKVCloseCardNet(out err), err);
        Console.WriteLine(failures == 0 ? "all steps passed" : failures + " steps failed");
        return failures == 0 ? 0 : 1;
    }
}
