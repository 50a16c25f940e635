// SPDX-License-Identifier: Apache-2.0
// A managed caller of the adapter library, the way a .NET program uses it:
// P/Invoke with cdecl, pointer results read as GBK text (code page 936).
// Runs open -> PIN -> sign -> verify -> unit info -> seal/open -> close on the
// card in the first reader and exits with 0 when every step gave what it should.
//
//   mono TkvcCaller.exe SIGNED-DATA-PEM SERVER-SIGNATURE-PEM
using System;
using System.Runtime.InteropServices;
using System.Text;

static class Tkvc
{
    const string Library = "TKVC";

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVInitCardNet(out IntPtr errText);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVCloseCardNet(out IntPtr errText);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVVerifyPasswordNet(string pin, out IntPtr errText);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVSignDataNet(string data, out IntPtr signature, out int length,
                                            out IntPtr errText);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVClientVerifyNet(string signedDataPem, string serverSignaturePem,
                                                string serverCertFile, out IntPtr errText);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVGetUnitInfoNet(int index, out IntPtr value, out IntPtr errText);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVSealEnvelopeNet(byte[] data, out IntPtr envelopePem,
                                                ref int envelopePemLength, out IntPtr errText);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int TKVOpenEnvelopeNet(string envelopePem, out IntPtr plainData,
                                                ref int plainDataLength, out IntPtr errText);
}

static class Program
{
    static readonly Encoding Gbk = Encoding.GetEncoding(936);
    static int failures;

    static string Text(IntPtr block)
    {
        if (block == IntPtr.Zero) return "";
        int length = 0;
        while (Marshal.ReadByte(block, length) != 0) ++length;
        byte[] bytes = new byte[length];
        Marshal.Copy(block, bytes, 0, length);
        return Gbk.GetString(bytes);
    }

    // Texts go in as GBK with their terminator, as on a Chinese Windows system
    // (mono's own string marshalling would hand over UTF-8).
    static byte[] GbkText(string text)
    {
        return Gbk.GetBytes(text + "\0");
    }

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

        IntPtr signature;
        int length;
        Check("sign", Tkvc.TKVSignDataNet("managed caller", out signature, out length, out err), err);
        if (length != 172 || Text(signature).Length != 172) { Console.WriteLine("sign length " + length); ++failures; }
        Console.WriteLine("signature text: " + Text(signature));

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
        int pemLength = 1000;
        Check("seal", Tkvc.TKVSealEnvelopeNet(GbkText("托管调用者的信封"), out pem, ref pemLength, out err), err);
        IntPtr plain;
        int plainLength = 500;
        Check("open envelope", Tkvc.TKVOpenEnvelopeNet(Text(pem), out plain, ref plainLength, out err), err);
        byte[] plainBytes = new byte[plainLength];
        Marshal.Copy(plain, plainBytes, 0, plainLength);
        if (Gbk.GetString(plainBytes) != "托管调用者的信封") { Console.WriteLine("envelope text differs"); ++failures; }

        Check("close", Tkvc.TKVCloseCardNet(out err), err);
        Console.WriteLine(failures == 0 ? "all steps passed" : failures + " steps failed");
        return failures == 0 ? 0 : 1;
    }
}
