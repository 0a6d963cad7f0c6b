// In-memory byte streams for cooked meshes: the cooker writes into a MemoryWriteBuffer, and the
// SDK reads the bytes back through a MemoryReadBuffer over them.
//   MemoryWriteBuffer buf;
//   if (NxCookConvexMesh(desc, buf)) {
//      MemoryReadBuffer in(buf.data.data(), buf.data.size());
//      NxConvexMesh* mesh = sdk->createConvexMesh(in);
//   }
#pragma once

#include "sdk/physics/nxFoundation.h"

#include <cstddef>
#include <vector>

class MemoryWriteBuffer : public NxStream {
public:
   std::vector<NxU8> data;

   void clear() { data.clear(); }

   // Reading is not what this stream is for: it yields zeros.
   NxU8 readByte() override { return 0; }
   NxU16 readWord() override { return 0; }
   NxU32 readDword() override { return 0; }
   NxF32 readFloat() override { return 0; }
   NxF64 readDouble() override { return 0; }
   void readBuffer(void* buffer, NxU32 size) override;
   NxU32 getAvailable() const override { return 0; }

   NxStream& storeByte(NxU8 b) override;
   NxStream& storeWord(NxU16 w) override;
   NxStream& storeDword(NxU32 d) override;
   NxStream& storeFloat(NxF32 f) override;
   NxStream& storeDouble(NxF64 f) override;
   NxStream& storeBuffer(const void* buffer, NxU32 size) override;
};

// Reads bytes it does not own: they must outlive the stream.
class MemoryReadBuffer : public NxStream {
public:
   MemoryReadBuffer(const NxU8* data, std::size_t size) : mData(data), mSize(size) {}

   NxU8 readByte() override;
   NxU16 readWord() override;
   NxU32 readDword() override;
   NxF32 readFloat() override;
   NxF64 readDouble() override;
   void readBuffer(void* buffer, NxU32 size) override;
   NxU32 getAvailable() const override;

   // Writing into borrowed bytes is refused: nothing is stored.
   NxStream& storeByte(NxU8) override { return *this; }
   NxStream& storeWord(NxU16) override { return *this; }
   NxStream& storeDword(NxU32) override { return *this; }
   NxStream& storeFloat(NxF32) override { return *this; }
   NxStream& storeDouble(NxF64) override { return *this; }
   NxStream& storeBuffer(const void*, NxU32) override { return *this; }

   // True once a read asked for more than was left.
   bool overran() const { return mOverran; }
   std::size_t position() const { return mPos; }

private:
   const NxU8* mData;
   std::size_t mSize;
   std::size_t mPos = 0;
   bool mOverran = false;
};
