/*
 * Nested scopes chain their contexts into a stack through one process-wide pointer.
 */
#include "framework/call_context.h"

namespace {

CallContext processContext;
CallContext* currentContext = &processContext;

} // namespace

CallContext& CurrentCall() {
    return *currentContext;
}

CallScope::CallScope(HostProgressProc progress) : previous_(currentContext) {
    context_.pfnHostProgress = progress;
    currentContext = &context_;
}

// Scopes must end in reverse order of their making.
CallScope::~CallScope() {
    currentContext = previous_;
}
