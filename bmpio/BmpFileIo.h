// Loading and saving behind BmpImage's file and memory forms: the row
// reader and an image consumer one way, the writer the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/LoadStatus.h>

namespace quarvel {

bool LoadBmpFile(BmpImage& image, const char* path, const LoadOptions& options, LoadReport& report);
bool LoadBmpFile(BmpImage& image, const std::filesystem::path& path, const LoadOptions& options,
                 LoadReport& report);
bool LoadBmpMemory(BmpImage& image, const void* data, std::size_t size, const LoadOptions& options,
                   LoadReport& report);

bool SaveBmpFile(const BmpImage& image, const char* path);
bool SaveBmpFile(const BmpImage& image, const std::filesystem::path& path);
bool SaveBmpMemory(const BmpImage& image, std::vector<std::uint8_t>& bytes);
bool SaveBmpStream(const BmpImage& image, std::FILE* stream);

}  // namespace quarvel
