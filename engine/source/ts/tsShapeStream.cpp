/*
 * Flattens a shape into one run of bytes and rebuilds it from them. Writer appends values, texts
 * and arrays, each list led by its 32-bit count; Reader takes them back in the same order, so any
 * change to write needs its twin in read. Values are raw memory copies, so both ends must agree on
 * type layout and byte order. A Reader failure sticks: every later read yields zeros or empties,
 * which lets read test for errors once at the end.
 */
#include "ts/tsShapeStream.h"

#include <cstring>
#include <type_traits>

namespace {
constexpr char kMagic[4] = {'T', 'S', 'B', '1'};

class Writer {
public:
   explicit Writer(std::string& out) : mOut(out) {}
   template <class T> void pod(const T& v) {
      static_assert(std::is_trivially_copyable_v<T>);
      mOut.append(reinterpret_cast<const char*>(&v), sizeof(T));
   }
   void u32(size_t v) { pod(static_cast<U32>(v)); }
   void text(const std::string& s) {
      u32(s.size());
      mOut.append(s);
   }
   template <class T> void array(const std::vector<T>& v) {
      u32(v.size());
      if (!v.empty())
         mOut.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
   }

private:
   std::string& mOut;
};

class Reader {
public:
   Reader(const char* data, size_t size) : mData(data), mSize(size) {}
   bool ok() const { return mOk; }
   bool atEnd() const { return mPos == mSize; }
   template <class T> T pod() {
      T v{};
      if (!take(sizeof(T)))
         return v;
      // take has already moved mPos past the value, so the copy starts sizeof(T) bytes back.
      std::memcpy(&v, mData + mPos - sizeof(T), sizeof(T));
      return v;
   }
   // A count of items of `itemBytes` each that must all still be in the stream.
   U32 count(size_t itemBytes) {
      // Dividing the bytes left avoids a product that could overflow. With 10 bytes left and
      // 4-byte items, 10 / 4 allows 2, so a count of 3 fails and 0 is returned, leaving callers
      // nothing to size or loop over.
      U32 n = pod<U32>();
      if (mOk && itemBytes > 0 && n > (mSize - mPos) / itemBytes)
         mOk = false;
      return mOk ? n : 0;
   }
   std::string text() {
      U32 n = count(1);
      if (!take(n))
         return std::string();
      return std::string(mData + mPos - n, n);
   }
   template <class T> void array(std::vector<T>& v) {
      U32 n = count(sizeof(T));
      v.resize(n);
      if (n && take(n * sizeof(T)))
         std::memcpy(v.data(), mData + mPos - n * sizeof(T), n * sizeof(T));
   }

private:
   // Moves on by all of `n` or not at all. mPos never passes mSize, so the subtraction cannot
   // wrap, whereas mPos + n might.
   bool take(size_t n) {
      if (!mOk || n > mSize - mPos) {
         mOk = false;
         return false;
      }
      mPos += n;
      return true;
   }
   const char* mData;
   size_t mSize;
   size_t mPos = 0;
   bool mOk = true;
};

// Time and value are written separately, so padding inside a Key stays out of the stream and
// readKeys can count sizeof(F32) + sizeof(T) bytes per key.
template <class T> void writeKeys(Writer& w, const std::vector<TSShape::Key<T>>& keys) {
   w.u32(keys.size());
   for (const auto& k : keys) {
      w.pod(k.time);
      w.pod(k.value);
   }
}

template <class T> void readKeys(Reader& r, std::vector<TSShape::Key<T>>& keys) {
   U32 n = r.count(sizeof(F32) + sizeof(T));
   keys.resize(n);
   for (auto& k : keys) {
      k.time = r.pod<F32>();
      k.value = r.pod<T>();
   }
}
} // namespace

void TSShapeStream::write(const TSShape& s, std::string& out) {
   Writer w(out);
   out.append(kMagic, sizeof(kMagic));
   w.u32(s.names.size());
   for (StringTableEntry n : s.names)
      w.text(n ? n : "");
   w.array(s.nodes);
   w.array(s.objects);
   w.u32(s.meshes.size());
   for (const TSMesh& m : s.meshes) {
      w.array(m.verts);
      w.array(m.norms);
      w.array(m.tverts);
      w.array(m.indices);
      w.array(m.primitives);
      w.array(m.bones);
      w.array(m.boneIndex);
      w.array(m.boneWeight);
   }
   w.array(s.details);
   w.array(s.subShapes);
   w.u32(s.sequences.size());
   for (const TSShape::Sequence& q : s.sequences) {
      w.pod(q.nameIndex);
      w.pod(q.duration);
      w.pod(static_cast<U8>(q.cyclic));
      w.pod(q.priority);
      w.u32(q.tracks.size());
      for (const TSShape::NodeTrack& t : q.tracks) {
         w.pod(t.nodeIndex);
         writeKeys(w, t.translation);
         writeKeys(w, t.rotation);
         writeKeys(w, t.scale);
      }
   }
   w.u32(s.materialNames.size());
   // The texture list may be shorter than the name list; missing entries go out as empty text, so
   // both lists have equal length once read.
   for (size_t i = 0; i < s.materialNames.size(); ++i) {
      w.text(s.materialNames[i]);
      w.text(i < s.materialTextures.size() ? s.materialTextures[i] : std::string());
   }
}

// Names and materials are appended to `s`, so it should start empty. After a failure it may be
// partly filled and should be dropped.
bool TSShapeStream::read(const char* data, size_t size, TSShape& s, std::string& error) {
   if (size < sizeof(kMagic) || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
      error = "the model reader sent no shape";
      return false;
   }
   Reader r(data + sizeof(kMagic), size - sizeof(kMagic));
   // Every item takes at least a byte, so no count below can pass the bytes left.
   U32 names = r.count(sizeof(U32));
   for (U32 i = 0; i < names && r.ok(); ++i) {
      std::string n = r.text();
      s.names.push_back(StringTable->insert(n.c_str()));
   }
   r.array(s.nodes);
   r.array(s.objects);
   // A mesh is eight arrays, each with at least a 4-byte count, so 32 bytes is its minimum: 100
   // bytes left allow at most 3 meshes before the resize.
   U32 meshes = r.count(8 * sizeof(U32));
   s.meshes.resize(meshes);
   for (TSMesh& m : s.meshes) {
      r.array(m.verts);
      r.array(m.norms);
      r.array(m.tverts);
      r.array(m.indices);
      r.array(m.primitives);
      r.array(m.bones);
      r.array(m.boneIndex);
      r.array(m.boneWeight);
   }
   r.array(s.details);
   r.array(s.subShapes);
   // The smallest sequence takes 17 bytes: name index, duration, priority and track count at 4
   // each, plus one byte for cyclic.
   U32 sequences = r.count(4 * sizeof(U32) + 1);
   s.sequences.resize(sequences);
   for (TSShape::Sequence& q : s.sequences) {
      q.nameIndex = r.pod<S32>();
      q.duration = r.pod<F32>();
      q.cyclic = r.pod<U8>() != 0;
      q.priority = r.pod<S32>();
      U32 tracks = r.count(4 * sizeof(U32));
      q.tracks.resize(tracks);
      for (TSShape::NodeTrack& t : q.tracks) {
         t.nodeIndex = r.pod<S32>();
         readKeys(r, t.translation);
         readKeys(r, t.rotation);
         readKeys(r, t.scale);
      }
   }
   U32 materials = r.count(2 * sizeof(U32));
   for (U32 i = 0; i < materials && r.ok(); ++i) {
      s.materialNames.push_back(r.text());
      s.materialTextures.push_back(r.text());
   }
   // Leftover bytes are refused too, since reading can succeed throughout and still stop short of
   // the end.
   if (!r.ok() || !r.atEnd()) {
      error = "the model reader sent a broken shape";
      return false;
   }
   return true;
}
