Attribute VB_Name = "Lumivo"
' Lumivo for Visual Basic 6 hosts (32-bit lumivo.dll). The contract is
' docs/HOST_GUIDE.md. A page is a packed DIB in a global memory block made
' with GlobalAlloc; the result is the host's, freed with GlobalFree.
' VB6 calls DLL functions with the standard calling convention that the
' library's exports have, by their undecorated names.
Option Explicit

' Progress (AddressOf a Sub in a standard module):
'   Sub Progress(ByVal Reserved As Long, ByVal Range As Long, _
'                ByVal Position As Long, ByVal Name As Long)
' Name is the address of an ANSI string, valid during the call only.
Public Declare Function Lumivo Lib "lumivo.dll" (ByVal hDib As Long, _
    ByVal ShowDialog As Long, ByVal Reserved As Long, ByVal Callback As Long) As Long
Public Declare Function LumivoUnsharpMask Lib "lumivo.dll" (ByVal hDib As Long, _
    ByVal Reserved1 As Long, ByVal Reserved2 As Long, ByVal Callback As Long) As Long

Public Declare Function GlobalAlloc Lib "kernel32" (ByVal wFlags As Long, _
    ByVal dwBytes As Long) As Long
Public Declare Function GlobalLock Lib "kernel32" (ByVal hMem As Long) As Long
Public Declare Function GlobalUnlock Lib "kernel32" (ByVal hMem As Long) As Long
Public Declare Function GlobalFree Lib "kernel32" (ByVal hMem As Long) As Long
Public Declare Function GlobalSize Lib "kernel32" (ByVal hMem As Long) As Long
Public Declare Sub CopyMemory Lib "kernel32" Alias "RtlMoveMemory" (Destination As Any, _
    Source As Any, ByVal Length As Long)

Public Const GMEM_MOVEABLE As Long = &H2
Public Const GMEM_ZEROINIT As Long = &H40

' The reason of a null result: Err.LastDllError right after the call.
Public Const LUMIVO_ERROR_SUCCESS As Long = 0
Public Const LUMIVO_ERROR_INVALID_HANDLE As Long = 6
Public Const LUMIVO_ERROR_NOT_ENOUGH_MEMORY As Long = 8
Public Const LUMIVO_ERROR_INVALID_DATA As Long = 13
Public Const LUMIVO_ERROR_WRITE_FAULT As Long = 29
Public Const LUMIVO_ERROR_READ_FAULT As Long = 30
Public Const LUMIVO_ERROR_GEN_FAILURE As Long = 31
Public Const LUMIVO_ERROR_NOT_SUPPORTED As Long = 50
Public Const LUMIVO_ERROR_DISK_FULL As Long = 112
Public Const LUMIVO_ERROR_CALL_NOT_IMPLEMENTED As Long = 120
Public Const LUMIVO_ERROR_BUSY As Long = 170
Public Const LUMIVO_ERROR_NOT_FOUND As Long = 1168
Public Const LUMIVO_ERROR_CANCELLED As Long = 1223
Public Const LUMIVO_ERROR_INTERNAL_ERROR As Long = 1359

' Example:
'   Dim hResult As Long
'   hResult = Lumivo(hPage, 0, 0, 0)      ' silent, no progress
'   If hResult = 0 Then MsgBox "No page: " & Err.LastDllError
