// Choosing what the plots show: the quantity pickers, adding and removing plot windows, and
// browsing the sections of the run buffer. None of these redraws; the caller redraws after them.
#pragma once

// "Mulige Y skalaer": every Y quantity with a name, in channel order. The channel number, or 0.
int PickYQuantity();
// "Mulige X skalaer": the seven X quantities. 1..7, or 0.
int PickXQuantity();

// The first empty slot gets the quantity chosen with PickYQuantity (nothing when the choice is
// Esc or all four slots are in use).
void AddPlot();
// With more than one plot: slot SelectedPlot is emptied and the later slots move up.
void RemovePlot();

// ShownSection: -1 all sections, k only section k (the records after the k-th marker).
void NextSection();
void PreviousSection();
void AllSections();
