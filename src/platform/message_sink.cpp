/*
 * Holds one process-wide sink pointer, swapped and read atomically, so threads share it without a
 * lock.
 */
#include "platform/message_sink.h"

#include <atomic>

namespace {
std::atomic<MessageSink> installedSink{nullptr};
}

MessageSink SetMessageSink(MessageSink sink) {
    return installedSink.exchange(sink);
}

MessageSink CurrentMessageSink() {
    return installedSink.load();
}
