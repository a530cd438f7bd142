// Mapping of the SDK's internal results onto the public status codes.
#pragma once

// 0 -> 0, -1 -> -13, -2 -> -255, -3 -> -1, -4 -> -5, -5 -> -4, -16 -> -16; anything else is
// logged and gives -255.
int InterRet2ExternRet(int interRet);
