// Compressed glTF: meshes in KHR_draco_mesh_compression (Draco's library) and buffer views in
// EXT_meshopt_compression (meshoptimizer's decoders), decoded into buffers of the model that the
// reader then reads as if the file had held them plain. What they decode to is bounded before it
// is allocated.
#pragma once

#include <tiny_gltf.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn::thumb {

// The file's bytes with a stand-in for every buffer that is only meshopt's fallback (no data in
// the file, its views all compressed), which tinygltf would otherwise refuse or fill from the
// wrong bytes; nothing when the file has no such buffer.
std::optional<std::string> with_fallback_stand_ins(std::span<const unsigned char> file,
                                                   bool binary);

// Decodes every compressed buffer view and mesh of `gltf` in place, refusing the file when what
// they decode to would pass `budget` bytes in all.
void decode_compressed(tinygltf::Model& gltf, std::uint64_t budget);

}  // namespace vorn::thumb
