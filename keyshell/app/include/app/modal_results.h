// The modal results the viewer's windows close with (the numbers callers compare with).
#pragma once

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrNo = 7,
    mrAll = 12,
};
