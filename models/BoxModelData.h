// The model data of a box centred on the origin: 8 corners, one attribute record per side, 12 faces.
#pragma once

class ModelData;

// width, height and depth are the full sizes along x, y and z.
void CreateBoxModelData(float width, float height, float depth, ModelData& data);
