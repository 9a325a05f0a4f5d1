#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/Size.h"

// One sprite sheet of an asset directory: a 384 x 384 picture in which the
// sprites of consecutive ids, all of one size, sit in a grid, left to right
// and top to bottom. Its pixels are decoded the first time a sprite is asked
// for and kept.
class SpriteSheet
{
public:
    static constexpr int Side = 384;
    static constexpr size_t PixelBytes = size_t{Side} * Side * 4;

    enum LoadState : int { NotLoaded = 0, Loading = 1, Loaded = 2 };

    SpriteSheet(int32_t firstId, int32_t lastId, int32_t spriteType, std::string file)
        : firstId(firstId), lastId(lastId), spriteType(spriteType), file(std::move(file))
    {}

    // The sprite size of the sheet's type; a type outside the table is 32 x 32.
    Size getSpriteSize() const { return spriteSizeOf(spriteType); }
    int getSpritesPerRow() const { return Side / getSpriteSize().width(); }
    int getCapacity() const { return getSpritesPerRow() * (Side / getSpriteSize().height()); }
    bool isLoaded() const { return loadState.load(std::memory_order_acquire) == Loaded; }

    static Size spriteSizeOf(int32_t spriteType)
    {
        // Widths 32, 64, 96, 128, 192 and 384 in bands; within a band the heights.
        static constexpr int16_t Sizes[36][2] = {
            {32, 32},   {32, 64},   {64, 32},   {64, 64},   {32, 96},   {32, 128},  {32, 192},  {32, 384},  {64, 96},
            {64, 128},  {64, 192},  {64, 384},  {96, 32},   {96, 64},   {96, 96},   {96, 128},  {96, 192},  {96, 384},
            {128, 32},  {128, 64},  {128, 96},  {128, 128}, {128, 192}, {128, 384}, {192, 32},  {192, 64},  {192, 96},
            {192, 128}, {192, 192}, {192, 384}, {384, 32},  {384, 64},  {384, 96},  {384, 128}, {384, 192}, {384, 384},
        };
        if (spriteType < 0 || spriteType >= 36)
            spriteType = 0;
        return {Sizes[spriteType][0], Sizes[spriteType][1]};
    }

    int32_t firstId;
    int32_t lastId;
    int32_t spriteType;
    std::atomic<int> loadState{NotLoaded};
    // RGBA, rows top to bottom; present once the state is Loaded.
    std::unique_ptr<uint8_t[]> pixels;
    std::string file;
};

using SpriteSheetPtr = std::shared_ptr<SpriteSheet>;
