/*
 * Fills a ModelData with a box by fixed indices: corners first, then one record of normal, colour
 * and texture coordinate per side, and last the triangles that tie the two together by number, so
 * the tables must change together.
 */
#include "models/BoxModelData.h"

#include "models/ModelData.h"

void CreateBoxModelData(float width, float height, float depth, ModelData& data)
{
    const float hx = width * 0.5f;
    const float hy = height * 0.5f;
    const float hz = depth * 0.5f;
    // The index bits give the signs: 4 is -x, 2 is -y and 1 is -z, so corner 5 is (-hx, hy, -hz).
    const float corners[8][3] = {{hx, hy, hz},  {hx, hy, -hz},  {hx, -hy, hz},  {hx, -hy, -hz},
                                 {-hx, hy, hz}, {-hx, hy, -hz}, {-hx, -hy, hz}, {-hx, -hy, -hz}};
    for (int i = 0; i < 8; ++i)
    {
        data.SetVertex(i, corners[i][0], corners[i][1], corners[i][2]);
    }

    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (int i = 0; i < 6; ++i)
    {
        VertexAttributes& record = data.GetVertexAttributes(i);
        record.mTexCoord = Vector2(0.0f, 0.0f);
        record.mColor = Color(100, 100, 100, 255);
        record.mNormal = Vector3(normals[i][0], normals[i][1], normals[i][2]);
    }

    // Vertex indices and the side's attribute record.
    const int faces[12][4] = {{0, 2, 1, 4}, {3, 1, 2, 4}, {1, 3, 7, 1}, {7, 5, 1, 1},
                              {7, 6, 5, 5}, {4, 5, 6, 5}, {0, 4, 2, 0}, {6, 2, 4, 0},
                              {0, 1, 4, 2}, {1, 5, 4, 2}, {6, 3, 2, 3}, {6, 7, 3, 3}};
    // Corner order a, b, c makes (b - a) x (c - a) point outwards: face 0, corners 0, 2, 1, gives
    // +x, the normal of its record 4.
    for (int i = 0; i < 12; ++i)
    {
        Face& face = data.GetFace(i);
        face.mOwner = &data;
        face.SetVertexIndices(faces[i][0], faces[i][1], faces[i][2]);
        face.SetAttributeIndices(faces[i][3], faces[i][3], faces[i][3]);
    }
}
