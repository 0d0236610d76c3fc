{ Lumivo for Delphi and Free Pascal hosts. The contract is
  docs/HOST_GUIDE.md. A page is a packed DIB in a global memory block made
  with GlobalAlloc (unit Windows); the result is the host's, freed with
  GlobalFree. The exports are stdcall and undecorated; on 64-bit Windows the
  same declarations bind the 64-bit lumivo.dll. }
unit Lumivo;

interface

uses
  Windows;

type
  { Progress: Reserved is 0; Range is 100 per operation; Position is 100 per
    finished operation plus the current one's percentage; Name the current
    operation's, valid during the call only. }
  THostProgressProc = procedure(Reserved, Range, Position: Cardinal;
    Name: PAnsiChar); stdcall;

const
  LumivoLibrary = 'lumivo.dll';

  { The reasons of a null result, read with GetLastError right after the call. }
  LUMIVO_ERROR_SUCCESS = 0;
  LUMIVO_ERROR_INVALID_HANDLE = 6;
  LUMIVO_ERROR_NOT_ENOUGH_MEMORY = 8;
  LUMIVO_ERROR_INVALID_DATA = 13;
  LUMIVO_ERROR_WRITE_FAULT = 29;
  LUMIVO_ERROR_READ_FAULT = 30;
  LUMIVO_ERROR_GEN_FAILURE = 31;
  LUMIVO_ERROR_NOT_SUPPORTED = 50;
  LUMIVO_ERROR_DISK_FULL = 112;
  LUMIVO_ERROR_CALL_NOT_IMPLEMENTED = 120;
  LUMIVO_ERROR_BUSY = 170;
  LUMIVO_ERROR_NOT_FOUND = 1168;
  LUMIVO_ERROR_CANCELLED = 1223;
  LUMIVO_ERROR_INTERNAL_ERROR = 1359;

{ Ordinal 1: ShowDialog non-zero opens the dialog, 0 replays the saved
  selection. Ordinal 2: unsharp mask, auto density, descreen. Reserved values
  are ignored; Callback may be nil. }
function Lumivo(Dib: HGLOBAL; ShowDialog: LongInt; Reserved: Cardinal;
  Callback: THostProgressProc): HGLOBAL; stdcall;
function LumivoUnsharpMask(Dib: HGLOBAL; Reserved1, Reserved2: Cardinal;
  Callback: THostProgressProc): HGLOBAL; stdcall;

implementation

function Lumivo; external LumivoLibrary name 'Lumivo';
function LumivoUnsharpMask; external LumivoLibrary name 'LumivoUnsharpMask';

end.
