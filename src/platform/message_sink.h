// Host hook of a system without windows: where message boxes go. Without a
// sink each is a line on standard error ("caption: text"); a host that has no
// terminal to show it on, or reports failures its own way, installs a sink
// and receives every message box instead.
#pragma once

typedef void (*MessageSink)(const char* text, const char* caption);

// Installs sink (null: standard error again); returns the previous one.
MessageSink SetMessageSink(MessageSink sink);
// The installed sink; null when messages go to standard error.
MessageSink CurrentMessageSink();
