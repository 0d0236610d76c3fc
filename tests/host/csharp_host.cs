// The C# declarations of sdk/Lumivo.cs as a host uses them: silent
// correction, unsharp mask, the dialog, and the reason of every null case.
// Argument: the folder of the library (where its settings file is).
using System;
using System.IO;
using LumivoSdk;

static class CSharpHost
{
    static int passed, failed;

    static void Check(bool ok, string what)
    {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            Console.WriteLine("FAIL " + what);
        }
    }

    // A packed DIB: 24-bit (no colour table) or 4-bit (16 colours).
    static byte[] MakeDib(int width, int height, int bits, bool topDown)
    {
        int colours = bits == 4 ? 16 : 0;
        int stride = ((bits * width + 31) / 32) * 4;
        byte[] dib = new byte[40 + 4 * colours + stride * height];
        BitConverter.GetBytes(40).CopyTo(dib, 0);
        BitConverter.GetBytes(width).CopyTo(dib, 4);
        BitConverter.GetBytes(topDown ? -height : height).CopyTo(dib, 8);
        BitConverter.GetBytes((short)1).CopyTo(dib, 12);
        BitConverter.GetBytes((short)bits).CopyTo(dib, 14);
        BitConverter.GetBytes(11811).CopyTo(dib, 24);
        BitConverter.GetBytes(11811).CopyTo(dib, 28);
        BitConverter.GetBytes(colours).CopyTo(dib, 32);
        for (int i = 40 + 4 * colours; i < dib.Length; ++i)
            dib[i] = (byte)(i * 7 % 251);
        return dib;
    }

    static void ExpectNull(IntPtr result, uint reason, string what)
    {
        Check(result == IntPtr.Zero, what + " gives null");
        Check(Lumivo.LastError == reason, what + ": reason " + Lumivo.LastError + ", expected " + reason);
    }

    static int Main(string[] args)
    {
        string settings = Path.Combine(args[0], "Lumivo.ini");
        File.Delete(settings);
        byte[] page = MakeDib(64, 48, 24, false);
        IntPtr lent = Page.Lend(page);
        int calls = 0;
        HostProgressProc progress = (reserved, range, position, name) => { ++calls; };

        ExpectNull(Lumivo.Correct(lent, false, progress), LumivoError.NotFound, "no saved selection");

        File.WriteAllText(settings, "[Selected Functions]\nTotalOperations=2\nOperation0=101\n" +
                                    "Operation1=104\n[Options]\nQuiet=1\n");
        IntPtr result = Lumivo.Correct(lent, false, progress);
        Check(result != IntPtr.Zero && Lumivo.LastError == LumivoError.Success, "silent correction");
        Check(calls > 2, "progress was reported");
        if (result != IntPtr.Zero) {
            byte[] corrected = Page.Take(result);
            Check(BitConverter.ToInt32(corrected, 32) == 256, "a 256-entry colour table");
            Check(corrected.Length == 40 + 1024 + 64 * 3 * 48, "the result's size");
        }

        result = Lumivo.UnsharpMask(lent, progress);
        Check(result != IntPtr.Zero && Lumivo.LastError == LumivoError.Success, "unsharp mask");
        if (result != IntPtr.Zero)
            Page.Take(result);

        if (Lumivo.OnWindows == false)
            ExpectNull(Lumivo.Correct(lent, true, progress), LumivoError.CallNotImplemented, "the dialog");

        ExpectNull(Lumivo.Correct(IntPtr.Zero, false, null), LumivoError.InvalidHandle, "a null block");
        IntPtr topDown = Page.Lend(MakeDib(64, 48, 24, true));
        ExpectNull(Lumivo.Correct(topDown, false, null), LumivoError.InvalidData, "a top-down page");
        Page.Release(topDown);
        IntPtr fourBit = Page.Lend(MakeDib(16, 8, 4, false));
        ExpectNull(Lumivo.UnsharpMask(fourBit, null), LumivoError.NotSupported, "a 4-bit page");
        Page.Release(fourBit);

        Page.Release(lent);
        File.Delete(settings);
        GC.KeepAlive(progress);
        Console.WriteLine("csharp_host: " + passed + " passed, " + failed + " failed");
        return failed;
    }
}
