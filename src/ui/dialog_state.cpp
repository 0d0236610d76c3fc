#include "ui/dialog_state.h"

DialogState Dialog = {};
