// A private X11 session manager (XSMP over ICE) for the end-to-end tests:
// it listens on a local socket, prints the SESSION_MANAGER address on its
// first line, registers the one client that connects, and for each line
// "save" on its standard input asks every client to save before the
// session ends (SaveYourself with shutdown, as a desktop does at logout),
// printing "saving" once it has asked. It ends when its input does.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<SmsConn> clients;
std::vector<IceConn> connections;

// Every client gets a fresh ID, whatever previous one it names, because the third argument is not
// read. The ID string is ours to free once the reply has been made.
Status registerclient(SmsConn conn, SmPointer, char*) {
  char* id = SmsGenerateClientID(conn);
  Status done = SmsRegisterClientReply(conn, id);
  std::free(id);
  return done;
}

void ignored(SmsConn, SmPointer) {}
void ignoredint(SmsConn, SmPointer, int) {}
void saveyourselfrequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void saveyourselfdone(SmsConn, SmPointer, Bool) {}
void interactdone(SmsConn, SmPointer, Bool) {}
// The entry is nulled, not erased, and the save loop passes over it. The reasons are handed to us
// to free.
void closeconnection(SmsConn conn, SmPointer, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  for (auto& c : clients)
    if (c == conn) c = nullptr;
}
// libSM gives us the array and each property in it; nothing here keeps them, so they are freed at
// once.
void setproperties(SmsConn, SmPointer, int count, SmProp** props) {
  for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
  std::free(props);
}
void deleteproperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

// libSM calls this from within IceProcessMessages when a client opens the session protocol. Each
// callback set here needs its bit in the mask, so adding one means changing both.
Status newclient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
  std::memset(cb, 0, sizeof *cb);
  cb->register_client.callback = registerclient;
  cb->interact_request.callback = ignoredint;
  cb->interact_done.callback = interactdone;
  cb->save_yourself_request.callback = saveyourselfrequest;
  cb->save_yourself_phase2_request.callback = ignored;
  cb->save_yourself_done.callback = saveyourselfdone;
  cb->close_connection.callback = closeconnection;
  cb->set_properties.callback = setproperties;
  cb->delete_properties.callback = deleteproperties;
  cb->get_properties.callback = ignored;
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  clients.push_back(conn);
  return 1;
}

Bool anyhost(char*) { return True; }

}  // namespace

int main() {
  // ICE's own handler ends the program when a client's connection breaks.
  IceSetIOErrorHandler([](IceConn) {});
  char error[256] = "";
  if (!SmsInitialize("zelkra-tests", "1", newclient, nullptr, anyhost, sizeof error, error)) {
    std::fprintf(stderr, "sessionmanager: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
    std::fprintf(stderr, "sessionmanager: %s\n", error);
    return 1;
  }
  for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listeners[i], anyhost);
  char* address = IceComposeNetworkIdList(count, listeners);
  std::printf("%s\n", address);
  // Standard output is fully buffered when it is a pipe, so without the flush a reader waiting for
  // the address would get nothing yet.
  std::fflush(stdout);
  std::free(address);

  std::string line;
  while (true) {
    // Built anew each turn, since connections come and go: standard input is entry 0, then the
    // listeners, then the connections in list order. With two listeners, the first connection is
    // entry 3.
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    for (int i = 0; i < count; ++i) fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
    for (IceConn c : connections) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      // One byte per turn, read past stdio: a buffered read could take in several lines that poll
      // would then no longer report.
      char c;
      if (::read(STDIN_FILENO, &c, 1) <= 0) return 0;
      if (c != '\n') {
        line += c;
        // The sockets passed over here are still ready at the next poll.
        continue;
      }
      if (line == "save") {
        for (SmsConn client : clients)
          if (client) SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
        std::printf("saving\n");
        std::fflush(stdout);
      }
      line.clear();
    }
    for (int i = 0; i < count; ++i)
      if (fds[std::size_t(1 + i)].revents) {
        IceAcceptStatus status;
        if (IceConn c = IceAcceptConnection(listeners[i], &status)) connections.push_back(c);
      }
    for (std::size_t k = 0; k < connections.size(); ++k) {
      if (!fds[std::size_t(1 + count) + k].revents) continue;
      if (IceProcessMessages(connections[k], nullptr, nullptr) != IceProcessMessagesSuccess) {
        IceCloseConnection(connections[k]);
        connections.erase(connections.begin() + long(k));
        // Erasing shifts the later connections down while their poll entries stay put: with the
        // middle one of three gone, the third would be matched with the second's entry. The rest
        // wait for the next poll, which still reports them.
        break;
      }
    }
  }
}
