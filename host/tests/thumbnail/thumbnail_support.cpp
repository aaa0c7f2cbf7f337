/*
 * Writes a box as the bytes of a binary STL: 80 header bytes, a triangle count, then 12 records of
 * 50 bytes, 684 in all.
 */
#include "thumbnail_support.h"

#include <cstring>

namespace vorn::thumb::test {

std::string box_stl(float x, float y, float z) {
    const float corner[8][3] = {{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0},
                                {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    std::string out(80, ' ');
    std::uint32_t count = 12;
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& q : quads) {
        for (int t : {0, 1}) {
            float record[12] = {};
            // A quad splits along its first corner: {0, 3, 2, 1} gives 0-3-2 for t = 0 and 0-2-1
            // for t = 1.
            int v[3] = {q[0], q[1 + t], q[2 + t]};
            for (int k = 0; k < 3; ++k) std::memcpy(&record[3 + 3 * k], corner[v[k]], 12);
            out.append(reinterpret_cast<const char*>(record), sizeof record);
            out.append(2, '\0');
        }
    }
    return out;
}

}  // namespace vorn::thumb::test
