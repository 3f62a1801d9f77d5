// The full redraw of the graph screen: the axes of every plot slot in use, the lambda and AFR
// reference lines, a restart of the curve drawing and a fresh live readout.
#pragma once

void GraphRedrawPlots();
