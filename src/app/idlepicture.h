// The idle picture: BMPBILLEDE over the screen above the message area once no key has come for
// PAUSETIME ms while the graph screen is not up; the next key takes it away again.
#pragma once
#include <cstdint>

// The idle step: draws the picture when its time has come (pictureTimer not 0 and now past it by
// PAUSETIME); answers true when the time had come, drawn or not (the timer then stops).
bool IdlePictureCheck(int64_t now, int64_t pictureTimer);
// Before a key is dispatched: what lay under the picture comes back.
void IdlePictureGone();
bool IdlePictureShown();
