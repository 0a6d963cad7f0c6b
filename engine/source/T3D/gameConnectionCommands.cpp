// Remote commands: commandToServer('Name', args...) runs serverCmdName(%client, args...) on the
// server, commandToClient(%client, 'Name', args...) runs clientCmdName(args...) on that client.
// Each is a guaranteed ordered event: it runs once, after every command sent before it.
//
// The event: 5 bits of argument count (the name included), then per argument 1 tagged and
// either the string handle of the tag's text (the text goes once, then its id) or 12 bits of
// length and the bytes. A tagged argument reaches the script as a tag of the receiving program,
// held for as long as the connection knows that string; the script detags it when it needs the
// text.
#include "T3D/gameConnection.h"

#include "console/console.h"
#include "console/scriptLexer.h"
#include "console/taggedStringTable.h"
#include "sim/netEvent.h"
#include "sim/sim.h"

#include <cstring>

namespace {

constexpr U32 MaxRemoteCommandArgs = 21;   // the name and 20 arguments
constexpr U32 ArgCountBits = 5;
constexpr U32 ArgLengthBits = 12;
constexpr U32 MaxArgLength = (1u << ArgLengthBits) - 1;

bool isIdentifier(const std::string& s) {
   if (s.empty() || s.size() > 200)
      return false;
   for (char c : s)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
         return false;
   return !(s[0] >= '0' && s[0] <= '9');
}

} // namespace

class RemoteCommandEvent : public NetEvent {
   typedef NetEvent Parent;

public:
   struct Arg {
      bool tagged = false;
      std::string text;        // plain text, or a received tag's value
      NetStringHandle handle;  // a tagged argument's text (sender)
   };
   std::vector<Arg> args;

   void pack(NetConnection* conn, BitStream* s) override {
      s->writeInt(static_cast<U32>(args.size()), ArgCountBits);
      for (const Arg& a : args) {
         if (s->writeFlag(a.tagged)) {
            conn->packNetStringHandleU(s, a.handle);
         } else {
            const U32 n = static_cast<U32>(std::min<size_t>(a.text.size(), MaxArgLength));
            s->writeInt(n, ArgLengthBits);
            s->writeBits(n * 8, a.text.data());
         }
      }
   }

   void unpack(NetConnection* conn, BitStream* s) override {
      const U32 argc = s->readInt(ArgCountBits);
      if (argc == 0 || argc > MaxRemoteCommandArgs) {
         s->setError("a remote command with a bad argument count");
         return;
      }
      args.resize(argc);
      for (Arg& a : args) {
         a.tagged = s->readFlag();
         if (a.tagged) {
            U32 id = 0;
            NetStringHandle h = conn->unpackNetStringHandleU(s, &id);
            if (!s->isValid())
               return;
            if (h.isNull()) {
               a.tagged = false;   // an empty tag is an empty text
               continue;
            }
            auto* game = dynamic_cast<GameConnection*>(conn);
            if (!game) {
               s->setError("a remote command on a connection that is not a game's");
               return;
            }
            a.text = TaggedStringTable::makeValue(game->tagForReceivedString(id, h));
         } else {
            const U32 n = s->readInt(ArgLengthBits);
            if (static_cast<U64>(n) * 8 > s->getBitsLeft()) {
               s->setError("a remote command argument longer than the packet");
               return;
            }
            a.text.resize(n);
            s->readBits(n * 8, a.text.data());
            // A NUL would cut the text where the script sees it.
            a.text.resize(std::strlen(a.text.c_str()));
         }
      }
   }

   void process(NetConnection* conn) override {
      // The name: the text of its tag, or plain text.
      const std::string& first = args[0].text;
      std::string name = first;
      if (!first.empty() && first[0] == ScriptColor::TagMarker) {
         const std::string* text = TaggedStringTable::find(TaggedStringTable::parseValue(first));
         name = text ? *text : "";
      }
      const bool fromServer = conn->isConnectionToServer();
      if (!isIdentifier(name)) {
         Con::errorf("%s: a remote command with a bad name (\"%s\") from %s", fromServer ? "clientCmd" : "serverCmd",
                     name.c_str(), conn->getIdString());
         return;
      }
      std::string fn = (fromServer ? "clientCmd" : "serverCmd") + name;
      std::vector<const char*> argv;
      argv.push_back(fn.c_str());
      if (!fromServer)
         argv.push_back(conn->getIdString());
      for (size_t i = 1; i < args.size(); ++i)
         argv.push_back(args[i].text.c_str());
      Con::execute(static_cast<S32>(argv.size()), argv.data());
   }

   DECLARE_CONOBJECT(RemoteCommandEvent);
};

IMPLEMENT_CONOBJECT(RemoteCommandEvent);

namespace {

// Builds the event from a script's arguments: argv[0] is the command's name.
bool sendCommand(NetConnection* conn, const char* caller, S32 argc, const char** argv) {
   if (argc > static_cast<S32>(MaxRemoteCommandArgs)) {
      Con::errorf("%s: at most %u arguments", caller, MaxRemoteCommandArgs - 1);
      return false;
   }
   auto ev = std::make_unique<RemoteCommandEvent>();
   for (S32 i = 0; i < argc; ++i) {
      RemoteCommandEvent::Arg a;
      const char* v = argv[i];
      if (v[0] == ScriptColor::TagMarker) {
         const std::string* text = TaggedStringTable::find(TaggedStringTable::parseValue(v));
         if (!text) {
            Con::errorf("%s: argument %d is a tag that names no string", caller, i);
            return false;
         }
         a.tagged = true;
         a.handle = NetStringHandle(*text);
      } else {
         a.text = v;
         if (a.text.size() > MaxArgLength) {
            Con::errorf("%s: argument %d is longer than %u characters; not sent", caller, i, MaxArgLength);
            return false;
         }
      }
      ev->args.push_back(std::move(a));
   }
   if (!conn->postNetEvent(std::move(ev))) {
      Con::errorf("%s: %s is not connected", caller, conn->getIdString());
      return false;
   }
   return true;
}

} // namespace

U32 GameConnection::tagForReceivedString(U32 id, const NetStringHandle& h) {
   auto it = mReceivedTags.find(id);
   if (it != mReceivedTags.end() && it->second.first == h.getIndex())
      return it->second.second;
   const U32 tag = TaggedStringTable::addRef(h.getString());
   if (it != mReceivedTags.end()) {
      TaggedStringTable::release(it->second.second);
      it->second = {h.getIndex(), tag};
   } else {
      mReceivedTags.emplace(id, std::make_pair(h.getIndex(), tag));
   }
   return tag;
}

void GameConnection::releaseReceivedTags() {
   for (auto& [id, held] : mReceivedTags)
      TaggedStringTable::release(held.second);
   mReceivedTags.clear();
}

ConsoleFunction(commandToServer, void, 2, 1 + MaxRemoteCommandArgs, "commandToServer(name, args...) - runs serverCmd<name> on the server.") {
   GameConnection* conn = GameConnection::getConnectionToServer();
   if (!conn || conn->isPlayingDemo()) {
      Con::errorf("commandToServer: no connection to a server");
      return;
   }
   sendCommand(conn, "commandToServer", argc - 1, argv + 1);
}

ConsoleFunction(commandToClient, void, 3, 2 + MaxRemoteCommandArgs,
                "commandToClient(client, name, args...) - runs clientCmd<name> on that client.") {
   auto* conn = dynamic_cast<GameConnection*>(Sim::findObject(argv[1]));
   if (!conn || conn->isConnectionToServer()) {
      Con::errorf("commandToClient: \"%s\" is not a server's connection to a client", argv[1]);
      return;
   }
   sendCommand(conn, "commandToClient", argc - 2, argv + 2);
}
