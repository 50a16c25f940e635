// SPDX-License-Identifier: Apache-2.0
// P/Invoke declarations of the adapter library TKVC for .NET callers (TKVC.h
// tells what each function does). The library exports with the C calling
// convention; every result block it hands out is GBK text (code page 936),
// zero-terminated, and stays allocated for the life of the process: read it
// with Tkvc.Text and never free it. Texts handed in as string are marshalled
// in the system's ANSI code page, GBK on a Chinese Windows system; pass
// byte[] from Tkvc.GbkText where that is not so (other systems, mono).
// Serialise every call across all threads (one lock around all of them).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Veska
{
    public static class Tkvc
    {
        const string Library = "TKVC";

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVInitCardNet(out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVCloseCardNet(out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVVerifyPasswordNet(string pin, out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVChangePwdNet(string oldPin, string newPin, out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVSignDataNet(string data, out IntPtr signatureText,
                                                out uint signatureTextLength, out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVVerifySignDataNet(string data, string signaturePem,
                                                      out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVCLientSignDataNet(string serverRandomPem, out IntPtr signatureText,
                                                      out uint signatureTextLength,
                                                      out IntPtr clientRandomPem, out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVClientVerifyNet(string signedDataPem, string serverSignaturePem,
                                                    string serverCertFile, out IntPtr errText);
        // envelopePemLength: the capacity wanted on entry, the text's length on return.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVSealEnvelopeNet(byte[] data, out IntPtr envelopePem,
                                                    ref uint envelopePemLength, out IntPtr errText);
        // plainDataLength: the capacity wanted on entry, the bytes opened on return.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVOpenEnvelopeNet(string envelopePem, out IntPtr plainData,
                                                    ref uint plainDataLength, out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVGetUnitInfoNet(uint index, out IntPtr value, out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVGetICCodeNet(out IntPtr icCode, out IntPtr errText);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int TKVGetKeyStateEXNet(out int keyState, out IntPtr errText);

        public static readonly Encoding Gbk = Encoding.GetEncoding(936);

        // The zero-terminated GBK text of a block the library handed out.
        public static string Text(IntPtr block)
        {
            if (block == IntPtr.Zero) return "";
            int length = 0;
            while (Marshal.ReadByte(block, length) != 0) ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(block, bytes, 0, length);
            return Gbk.GetString(bytes);
        }

        // A text as GBK bytes with its terminator.
        public static byte[] GbkText(string text)
        {
            return Gbk.GetBytes(text + "\0");
        }
    }
}
