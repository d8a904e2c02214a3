// The grouped views of the compiled-in assets: description pages by entry and
// language, and the looks of the buttons and scroll arrows by index.
#include "assets/asset_table.h"

namespace lumi {

// A const object at namespace scope is private to its source file unless declared extern, so these
// records need extern here and where they are defined.
extern const AssetRecord trackText0En, trackText0Ru, trackText1En, trackText1Ru, trackText2En,
    trackText2Ru, trackText3En, trackText3Ru, trackText4En, trackText4Ru, trackText5En,
    trackText5Ru, trackText6En, trackText6Ru, trackText7En, trackText7Ru;
extern const AssetRecord buttonLit0, buttonLit1, buttonLit2, buttonLit3, buttonLit4, buttonLit5,
    buttonLit6;
extern const AssetRecord buttonUnlit0, buttonUnlit1, buttonUnlit2, buttonUnlit3, buttonUnlit4,
    buttonUnlit5, buttonUnlit6;
extern const AssetRecord arrowUpLit, arrowUpUnlit, arrowDownLit, arrowDownUnlit;

// The arrays are visible to other files only because the included header declares them extern. The
// first index is the entry, the second the language: [4][1] is the Russian page of entry 4.
const AssetRecord* const trackTextAssets[8][2] = {
    {&trackText0En, &trackText0Ru}, {&trackText1En, &trackText1Ru},
    {&trackText2En, &trackText2Ru}, {&trackText3En, &trackText3Ru},
    {&trackText4En, &trackText4Ru}, {&trackText5En, &trackText5Ru},
    {&trackText6En, &trackText6Ru}, {&trackText7En, &trackText7Ru},
};
// Lit and unlit looks share an index with kButtonPlaces: index 3 in both belongs to the button at
// row 228, column 374.
const AssetRecord* const buttonLitAssets[7] = {&buttonLit0, &buttonLit1, &buttonLit2, &buttonLit3,
                                               &buttonLit4, &buttonLit5, &buttonLit6};
const AssetRecord* const buttonUnlitAssets[7] = {&buttonUnlit0, &buttonUnlit1, &buttonUnlit2,
                                                 &buttonUnlit3, &buttonUnlit4, &buttonUnlit5,
                                                 &buttonUnlit6};
// Up comes first, matching kArrowPlaces, where index 0 is at row 4 and index 1 at row 253.
const AssetRecord* const arrowLitAssets[2] = {&arrowUpLit, &arrowDownLit};
const AssetRecord* const arrowUnlitAssets[2] = {&arrowUpUnlit, &arrowDownUnlit};

}  // namespace lumi
