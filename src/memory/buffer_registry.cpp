// The registry of all swap buffers: a list from the least to the most
// recently used, kept in order as buffers come, go and are used.
#include "memory/buffer_registry.h"

BufferRegistry& Registry() {
    static BufferRegistry registry;
    return registry;
}

void RegisterBuffer(SwapBuffer* buffer) {
    BufferRegistry& registry = Registry();
    buffer->next = nullptr;
    buffer->prev = registry.last;
    if (registry.last != nullptr)
        registry.last->next = buffer;
    else
        registry.first = buffer;
    registry.last = buffer;
}

void UnregisterBuffer(SwapBuffer* buffer) {
    BufferRegistry& registry = Registry();
    if (buffer->prev != nullptr)
        buffer->prev->next = buffer->next;
    else if (registry.first == buffer)
        registry.first = buffer->next;
    if (buffer->next != nullptr)
        buffer->next->prev = buffer->prev;
    else if (registry.last == buffer)
        registry.last = buffer->prev;
    buffer->next = nullptr;
    buffer->prev = nullptr;
}

SHORT CountBuffers() {
    SHORT count = 0;
    for (SwapBuffer* buffer = Registry().first; buffer != nullptr; buffer = buffer->Next())
        ++count;
    return count;
}

void MarkRecent(SwapBuffer* buffer, Balancing balancing) {
    if (Registry().last != buffer) {
        UnregisterBuffer(buffer);
        RegisterBuffer(buffer);
    }
    if (balancing == Balancing::run)
        BalanceMemory();
}
