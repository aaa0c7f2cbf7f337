// Large buffers (whole model files and their base64 text) spend most of their first touch in page
// faults; backing them with huge pages where the system offers them cuts that several times.
#pragma once

#include <cstddef>

namespace vorn {

// Advises the system to back the whole 2 MiB pages inside [data, data + size) with huge pages.
// Only a hint: does nothing for small buffers or where there is no such advice.
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace vorn
