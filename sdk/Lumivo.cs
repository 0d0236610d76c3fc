// Lumivo for C# hosts (P/Invoke). The contract is docs/HOST_GUIDE.md.
//
// Windows: lumivo.dll beside the program (x86 or x64, as the process is); a
// page is lent in a block of Marshal.AllocHGlobal, which the library reads as
// a global memory block. Linux (Mono, .NET): liblumivo.so and
// liblumivo_platform.so where the loader finds them (LD_LIBRARY_PATH, or
// beside the program); a page is lent in a block of the platform library's
// GlobalAlloc, since a Marshal.AllocHGlobal block is no global block there.
// Page.Lend and Page.Take hide the difference.
using System;
using System.Runtime.InteropServices;

namespace LumivoSdk
{
    // Progress: reserved is 0; range is 100 per operation; position is 100 per
    // finished operation plus the current one's percentage; name the
    // operation's. Called on the calling thread, from inside the call; keep
    // the delegate alive for the call.
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void HostProgressProc(uint reserved, uint range, uint position,
                                          [MarshalAs(UnmanagedType.LPStr)] string name);

    // The reasons of a null result (GetLastError), the Win32 codes of these names.
    public static class LumivoError
    {
        public const uint Success = 0;
        public const uint InvalidHandle = 6;
        public const uint NotEnoughMemory = 8;
        public const uint InvalidData = 13;
        public const uint WriteFault = 29;
        public const uint ReadFault = 30;
        public const uint GenFailure = 31;
        public const uint NotSupported = 50;
        public const uint DiskFull = 112;
        public const uint CallNotImplemented = 120;
        public const uint Busy = 170;
        public const uint NotFound = 1168;
        public const uint Cancelled = 1223;
        public const uint InternalError = 1359;
    }

    public static class Lumivo
    {
        // "lumivo": lumivo.dll on Windows, liblumivo.so on Linux.
        [DllImport("lumivo", EntryPoint = "Lumivo", CallingConvention = CallingConvention.StdCall,
                   SetLastError = true)]
        static extern IntPtr LumivoCall(IntPtr dib, int showDialog, uint reserved,
                                        HostProgressProc callback);

        [DllImport("lumivo", EntryPoint = "LumivoUnsharpMask",
                   CallingConvention = CallingConvention.StdCall, SetLastError = true)]
        static extern IntPtr UnsharpMaskCall(IntPtr dib, uint reserved1, uint reserved2,
                                             HostProgressProc callback);

        [DllImport("lumivo_platform", EntryPoint = "GetLastError")]
        static extern uint PlatformLastError();

        public static bool OnWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        // Ordinal 1: showDialog non-zero opens the dialog, 0 replays the saved
        // selection. The result is the host's (Page.Take, or GlobalFree), or
        // IntPtr.Zero with the reason in LastError.
        public static IntPtr Correct(IntPtr dib, bool showDialog, HostProgressProc callback)
        {
            IntPtr result = LumivoCall(dib, showDialog ? 1 : 0, 0, callback);
            lastError = ReadLastError();
            return result;
        }

        // Ordinal 2: unsharp mask, auto density, descreen.
        public static IntPtr UnsharpMask(IntPtr dib, HostProgressProc callback)
        {
            IntPtr result = UnsharpMaskCall(dib, 0, 0, callback);
            lastError = ReadLastError();
            return result;
        }

        [ThreadStatic] static uint lastError;

        // The reason of the last call's null result on this thread (0 for a page).
        public static uint LastError
        {
            get { return lastError; }
        }

        static uint ReadLastError()
        {
            // On Windows the runtime keeps the code that SetLastError = true
            // saved; elsewhere the code is the platform library's.
            return OnWindows ? (uint)Marshal.GetLastWin32Error() : PlatformLastError();
        }
    }

    // The global memory blocks of the page exchange.
    public static class Page
    {
        const uint GMEM_MOVEABLE = 0x0002;

        [DllImport("kernel32", EntryPoint = "GlobalLock")]
        static extern IntPtr WinLock(IntPtr block);
        [DllImport("kernel32", EntryPoint = "GlobalUnlock")]
        static extern int WinUnlock(IntPtr block);
        [DllImport("kernel32", EntryPoint = "GlobalSize")]
        static extern UIntPtr WinSize(IntPtr block);
        [DllImport("kernel32", EntryPoint = "GlobalFree")]
        static extern IntPtr WinFree(IntPtr block);

        [DllImport("lumivo_platform", EntryPoint = "GlobalAlloc")]
        static extern IntPtr PlatformAlloc(uint flags, UIntPtr bytes);
        [DllImport("lumivo_platform", EntryPoint = "GlobalLock")]
        static extern IntPtr PlatformLock(IntPtr block);
        [DllImport("lumivo_platform", EntryPoint = "GlobalUnlock")]
        static extern int PlatformUnlock(IntPtr block);
        [DllImport("lumivo_platform", EntryPoint = "GlobalSize")]
        static extern UIntPtr PlatformSize(IntPtr block);
        [DllImport("lumivo_platform", EntryPoint = "GlobalFree")]
        static extern IntPtr PlatformFree(IntPtr block);

        // A packed DIB (40-byte header, colour table, rows bottom-up) in a new
        // block to lend to the library; free it with Release.
        public static IntPtr Lend(byte[] dib)
        {
            IntPtr block;
            if (Lumivo.OnWindows) {
                block = Marshal.AllocHGlobal(dib.Length);
                Marshal.Copy(dib, 0, block, dib.Length);
                return block;
            }
            block = PlatformAlloc(GMEM_MOVEABLE, (UIntPtr)dib.Length);
            if (block == IntPtr.Zero)
                throw new OutOfMemoryException();
            Marshal.Copy(dib, 0, PlatformLock(block), dib.Length);
            PlatformUnlock(block);
            return block;
        }

        // Frees a block made by Lend.
        public static void Release(IntPtr block)
        {
            if (Lumivo.OnWindows)
                Marshal.FreeHGlobal(block);
            else
                PlatformFree(block);
        }

        // The bytes of a result, which is then freed.
        public static byte[] Take(IntPtr result)
        {
            bool windows = Lumivo.OnWindows;
            int size = (int)(windows ? WinSize(result) : PlatformSize(result));
            IntPtr bytes = windows ? WinLock(result) : PlatformLock(result);
            byte[] dib = new byte[size];
            Marshal.Copy(bytes, dib, 0, size);
            if (windows) {
                WinUnlock(result);
                WinFree(result);
            } else {
                PlatformUnlock(result);
                PlatformFree(result);
            }
            return dib;
        }
    }
}
