// The one record of the dialog's shared state, empty until a dialog opens.
#include "ui/dialog_state.h"

DialogState Dialog = {};
