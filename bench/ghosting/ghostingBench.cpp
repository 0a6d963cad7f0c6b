// ghostingBench: what the shape's network update costs. 2,000 StaticShapes (by default) are
// ghosted to a client over the local game's connection; for a set time (10 s) every round
// changes every shape's vital statistics, packs the server's packets and has the client read
// them. The server's packets are kept and handed to the client separately, so packing and
// unpacking are timed apart. In the same run the same fields are written to and read from a plain
// BitStream, one record per shape, which is what the update carries at the least. It prints
// updates per second both ways, bytes per update, and the ratios (goal: within 2x).
//
//   ghostingBench [--seconds N] [--shapes N] [--packet-bytes N]
#include "T3D/gameConnection.h"
#include "T3D/staticShape.h"
#include "console/console.h"
#include "sim/sim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Packet {
   std::vector<U8> bytes;
   U32 bits;
};

// Keeps the server's packets instead of handing them over at once.
class KeepTransport : public NetTransport {
public:
   explicit KeepTransport(std::vector<Packet>* out) : mOut(out) {}
   bool sendPacket(const std::vector<U8>& data, U32 bitCount) override {
      mOut->push_back({data, bitCount});
      return true;
   }

private:
   std::vector<Packet>* mOut;
};

// The vital block's fields, as the raw stream writes them.
struct Vitals {
   F32 gravity, health, maxHealth, stamina, maxStamina, store, maxStore, targetZ;
   U8 moveUp, movingUpDown, reachedTargetZ;
   F32 needs, maxNeeds;
   U32 teamColor;
};

void change(ShapeBase* s, U32 round, U32 i) {
   s->health = static_cast<F32>((round + i) % 100);
   s->stamina = static_cast<F32>((round * 3 + i) % 10);
   s->store = static_cast<F32>(round % 7) * 0.5f;
   s->needs = static_cast<F32>(i % 5);
   s->setMaskBits(ShapeBase::VitalStatsMask);
}

void writeRaw(BitStream& s, const Vitals& v) {
   s.writeF32(v.gravity);
   s.writeF32(v.health);
   s.writeF32(v.maxHealth);
   s.writeF32(v.stamina);
   s.writeF32(v.maxStamina);
   s.writeF32(v.store);
   s.writeF32(v.maxStore);
   s.writeF32(v.targetZ);
   s.writeU8(v.moveUp);
   s.writeU8(v.movingUpDown);
   s.writeU8(v.reachedTargetZ);
   s.writeF32(v.needs);
   s.writeF32(v.maxNeeds);
   s.writeU32(v.teamColor);
}

void readRaw(BitStream& s, Vitals& v) {
   v.gravity = s.readF32();
   v.health = s.readF32();
   v.maxHealth = s.readF32();
   v.stamina = s.readF32();
   v.maxStamina = s.readF32();
   v.store = s.readF32();
   v.maxStore = s.readF32();
   v.targetZ = s.readF32();
   v.moveUp = s.readU8() != 0;
   v.movingUpDown = s.readU8() != 0;
   v.reachedTargetZ = s.readU8() != 0;
   v.needs = s.readF32();
   v.maxNeeds = s.readF32();
   v.teamColor = s.readU32();
}

} // namespace

int main(int argc, char** argv) {
   double runSeconds = 10.0;
   U32 shapeCount = 2000;
   U32 packetBytes = NetConnection::DefaultPacketBytes;
   for (int i = 1; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--seconds") == 0)
         runSeconds = std::atof(argv[i + 1]);
      else if (std::strcmp(argv[i], "--shapes") == 0)
         shapeCount = static_cast<U32>(std::atoi(argv[i + 1]));
      else if (std::strcmp(argv[i], "--packet-bytes") == 0)
         packetBytes = static_cast<U32>(std::atoi(argv[i + 1]));
   }
   if (!(runSeconds > 0) || shapeCount == 0 || shapeCount >= NetConnection::MaxGhostCount) {
      std::fprintf(stderr, "usage: ghostingBench [--seconds N] [--shapes 1..%u]\n", NetConnection::MaxGhostCount - 1);
      return 2;
   }

   Con::setStdoutEnabled(false);
   Con::init();
   Sim::init();
   Con::evaluate("datablock StaticShapeData(BenchShapeData) {};", false, "bench");
   auto* data = dynamic_cast<GameBaseData*>(Sim::findObject("BenchShapeData"));
   std::vector<ShapeBase*> shapes;
   for (U32 i = 0; i < shapeCount; ++i) {
      auto* s = new StaticShape;
      s->setDataBlock(data);
      if (!s->registerObject()) {
         std::fprintf(stderr, "ghostingBench: a shape could not be registered\n");
         return 1;
      }
      shapes.push_back(s);
   }

   auto* client = new GameConnection;
   client->registerObject();
   GameConnection* server = client->connectLocal();
   if (!server) {
      std::fprintf(stderr, "ghostingBench: the local connection was refused\n");
      return 1;
   }
   std::vector<Packet> packets;
   server->setTransport(std::make_unique<KeepTransport>(&packets));
   server->setMaxPacketBytes(packetBytes);
   // The datablocks and every ghost's first update, before anything is timed. (A game connection
   // always has something to say, so packets are sent until the ghosts are there.)
   for (U32 tries = 0; client->getGhostCount() < shapeCount && tries < shapeCount + 100; ++tries) {
      server->checkPacketSend();
      for (const Packet& p : packets)
         client->receivePacket(p.bytes, p.bits);
      packets.clear();
   }
   if (client->getGhostCount() != shapeCount) {
      std::fprintf(stderr, "ghostingBench: %u of %u ghosts made (%s)\n", client->getGhostCount(), shapeCount,
                   client->getLastError().c_str());
      return 1;
   }

   // Each round times the ghosting path and then the raw stream on the same values, so both see
   // the same machine (other work on it slows both alike).
   std::vector<Vitals> in(shapeCount), out(shapeCount);
   double packTime = 0, unpackTime = 0, rawWriteTime = 0, rawReadTime = 0;
   U64 packed = 0, unpacked = 0, bits = 0, rawRecords = 0;
   U32 rounds = 0;
   BitStream raw;
   const Clock::time_point start = Clock::now();
   while (seconds(Clock::now() - start) < runSeconds) {
      for (U32 i = 0; i < shapeCount; ++i) {
         ShapeBase* s = shapes[i];
         change(s, rounds, i);
         in[i] = {s->gravity, s->health, s->maxHealth, s->stamina, s->maxStamina, s->store, s->maxStore, s->targetZ,
                  s->moveUp, s->movingUpDown, s->reachedTargetZ, s->needs, s->maxNeeds, static_cast<U32>(s->teamColor)};
      }

      // The ghosting path: the server packs every dirty ghost, the client reads the packets.
      const U32 packedBefore = server->getUpdatesPacked();
      const U32 unpackedBefore = client->getUpdatesUnpacked();
      const U64 bitsBefore = server->getBitsSent();
      Clock::time_point t = Clock::now();
      while (server->getUpdatesPacked() - packedBefore < shapeCount && server->checkPacketSend()) {
      }
      packTime += seconds(Clock::now() - t);
      t = Clock::now();
      for (const Packet& p : packets)
         client->receivePacket(p.bytes, p.bits);
      unpackTime += seconds(Clock::now() - t);
      packets.clear();
      packed += server->getUpdatesPacked() - packedBefore;
      unpacked += client->getUpdatesUnpacked() - unpackedBefore;
      bits += server->getBitsSent() - bitsBefore;

      // The raw stream: the same fields, one record per shape.
      raw.clear();
      t = Clock::now();
      for (U32 i = 0; i < shapeCount; ++i)
         writeRaw(raw, in[i]);
      rawWriteTime += seconds(Clock::now() - t);
      BitStream back(raw.getBuffer(), raw.getBitPosition());
      t = Clock::now();
      for (U32 i = 0; i < shapeCount; ++i)
         readRaw(back, out[i]);
      rawReadTime += seconds(Clock::now() - t);
      const Vitals& a = in.back();
      const Vitals& b = out.back();
      if (!back.isValid() || a.health != b.health || a.stamina != b.stamina || a.store != b.store ||
          a.needs != b.needs || a.teamColor != b.teamColor) {
         std::fprintf(stderr, "ghostingBench: the raw stream did not read back\n");
         return 1;
      }
      rawRecords += shapeCount;
      ++rounds;
   }
   const double wall = seconds(Clock::now() - start);
   if (!client->isConnected() || unpacked != packed) {
      std::fprintf(stderr, "ghostingBench: the client fell out of step (%s)\n", client->getLastError().c_str());
      return 1;
   }
   // The last round's values arrived.
   auto* ghost = dynamic_cast<ShapeBase*>(shapes.back()->getClientObject(server));
   if (!ghost || ghost->health != shapes.back()->health || ghost->stamina != shapes.back()->stamina) {
      std::fprintf(stderr, "ghostingBench: a ghost does not show its shape's values\n");
      return 1;
   }

   const double packRate = static_cast<double>(packed) / packTime;
   const double unpackRate = static_cast<double>(unpacked) / unpackTime;
   const double rawWriteRate = static_cast<double>(rawRecords) / rawWriteTime;
   const double rawReadRate = static_cast<double>(rawRecords) / rawReadTime;
   const double packRatio = rawWriteRate / packRate;
   const double unpackRatio = rawReadRate / unpackRate;
   std::printf("ghostingBench: %u shapes, %u rounds in %.1f s (every shape's vital statistics changed each round)\n",
               shapeCount, rounds, wall);
   std::printf("  %-24s %12.0f updates/s   raw BitStream write %12.0f records/s   ratio %.2fx\n", "packed", packRate,
               rawWriteRate, packRatio);
   std::printf("  %-24s %12.0f updates/s   raw BitStream read  %12.0f records/s   ratio %.2fx\n", "unpacked",
               unpackRate, rawReadRate, unpackRatio);
   std::printf("  %-24s %12.1f bytes (raw record: %u bytes; packets of at most %u bytes)\n", "per update",
               static_cast<double>(bits) / 8.0 / static_cast<double>(packed), static_cast<U32>(47), packetBytes);
   const bool met = packRatio <= 2.0 && unpackRatio <= 2.0;
   std::printf("  goal (within 2x of the raw stream): %s\n", met ? "met" : "missed");

   client->deleteObject();
   server->deleteObject();
   Sim::shutdown();
   Con::shutdown();
   return 0;
}
