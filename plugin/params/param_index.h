// Positions in the parameter array the host passes with every command. Every
// part of the effect addresses parameters by position; the IDs under which
// the host saves values in projects live in the parameter table.
#pragma once

namespace vexa::plugin {

enum ParamIndex : int {
    kParamInputLayer = 0,
    kParamGridGroupStart = 1,
    kParamGridGeometry = 2,
    kParamGridCenter = 3,
    kParamGridAnchor = 4,
    kParamGridRotation = 5,
    kParamCellSize = 6,
    kParamCellScaleU = 7,
    kParamCellScaleV = 8,
    kParamGridGroupEnd = 9,
    kParamFillGroupStart = 10,
    kParamColor1 = 11,
    kParamOpacity1 = 12,
    kParamColor2 = 13,
    kParamOpacity2 = 14,
    kParamColor3 = 15,
    kParamOpacity3 = 16,
    kParamSwapColors = 17,
    kParamGapWidth = 18,
    kParamBlendMode = 19,
    kParamOpacity = 20,
    kParamFillGroupEnd = 21,
    kParamRenderingGroupStart = 22,
    kParamAntialiasing = 23,
    kParamDitherSeed = 24,
    kParamRenderingGroupEnd = 25,
    kParamCount = 26,
};

}  // namespace vexa::plugin
