// The demo's link to an outside application over TCP, and its HTTP fetches. Nothing here needs
// the network unless asked: the program starts the TCP server only when
// $pref::AutoExecute::v2OVServer is set, and a fetch happens only when linkFetch is called (by a
// button, or from the console).
//
//   linkSend(7, "hello");                    // the application reads "7:hello"
//   linkFetch("http://127.0.0.1:8000/");     // prints what came back

// How often the link is polled for lines from the application.
$Link::pollMs = 100;

// The link object is made after this script has run, so the first look is scheduled.
schedule(0, 0, "linkStart");

function linkStart()
{
   if (!isObject(SocketConnection))
   {
      echo("Link: off (set $pref::AutoExecute::v2OVServer to link an application on TCP port 1313)");
      return;
   }
   echo("Link: waiting for the linked application on TCP port 1313");
   linkPoll();
}

// Prints each line the application sent, with its colon-separated fields, and polls again.
function linkPoll()
{
   if (!isObject(SocketConnection))
      return;
   for (%text = SocketConnection.clientToServer(); %text !$= ""; %text = SocketConnection.clientToServer())
      linkOnReceive(%text);
   schedule($Link::pollMs, 0, "linkPoll");
}

function linkOnReceive(%text)
{
   %fields = "";
   for (%i = 0; (%field = SocketConnection.arrayAt(%text, %i)) !$= ""; %i++)
      %fields = %fields @ (%i ? " | " : "") @ %field;
   echo("Link: received \"" @ %text @ "\" (fields: " @ %fields @ ")");
   $Link::lastReply = %text;
}

// Sends one line, "clientId:data", to the linked application.
function linkSend(%clientId, %data)
{
   if (!isObject(SocketConnection))
   {
      echo("Link: not linked; \"" @ %clientId @ ":" @ %data @ "\" was not sent");
      return false;
   }
   SocketConnection.serverToClient(%clientId, %data);
   echo("Link: sent \"" @ %clientId @ ":" @ %data @ "\"");
   return true;
}

// Fetches a URL (the game waits for the answer, at most $pref::HTTP::Timeout seconds) and prints
// its size and first line; a failure is printed by the request itself.
function linkFetch(%url)
{
   if ($pref::HTTP::Timeout $= "")
      $pref::HTTP::Timeout = 5;
   %request = new CUrlObject();
   if (!isObject(%request))
   {
      echo("Link: this program makes no HTTP requests");
      return 0;
   }
   %request.url = %url;
   echo("Link: fetching " @ %url);
   %request.get(%url);
   %request.schedule(0, "delete");
   return %request;
}

function CUrlObject::onLine(%this, %text)
{
   echo("Link: fetched " @ strlen(%text) @ " byte(s) from " @ %this.url @ ": " @ getRecord(%text, 0));
   $Link::lastFetch = %text;
}
