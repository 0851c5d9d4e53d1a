#include "PixelBuffer.h"

#include <algorithm>
#include <stdexcept>

TPixelBuffer::TPixelBuffer(int Width, int Height) { SetSize(Width, Height); }

void TPixelBuffer::SetSize(int Width, int Height) {
  if (Width < 0 || Height < 0) throw std::invalid_argument("negative pixel buffer size");
  Data.reset();
  W = Width;
  H = Height;
  if (PixelCount() > 0) Data = std::make_unique_for_overwrite<std::uint32_t[]>(PixelCount());
}

bool TPixelBuffer::operator==(const TPixelBuffer& Other) const {
  return W == Other.W && H == Other.H &&
         std::equal(Data.get(), Data.get() + PixelCount(), Other.Data.get());
}
