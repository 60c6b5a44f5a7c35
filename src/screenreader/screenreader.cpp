// The screen reader watch. Every D-Bus call here is made on a thread of the
// layer and bounded by calltimeout_ms: connecting to a bus and its first
// call block in Qt, and an accessibility bus that hangs must not freeze the
// window. What the thread learns reaches the application through posttoui.
#include "screenreader/screenreader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <unistd.h>

#include "modulestate/modulestate.h"
#include "ui/ui.h"

screenreaderstatetype screenreaderstate;

namespace {
const bool registered = registerreset([] { screenreaderstate.reset(); });
}  // namespace

bool readerlistens(const std::string& event) {
  // "Object:TextChanged:Insert" as the registry spells it, and
  // "object:text-changed:insert" as a client may: compared without case and
  // separators.
  std::string key;
  for (char c : event)
    if (c != ':' && c != '-' && c != '_') key += char(std::tolower(static_cast<unsigned char>(c)));
  static const std::string textchanged = "objecttextchanged";
  return key.rfind(textchanged, 0) == 0 || textchanged.rfind(key, 0) == 0;
}

bool screenreaderamong(const std::vector<eventlistener>& listeners,
                       const std::function<bool(const std::string& bus)>& ours) {
  return std::any_of(listeners.begin(), listeners.end(),
                     [&](const eventlistener& l) { return readerlistens(l.event) && !ours(l.bus); });
}

namespace {

constexpr int calltimeout_ms = 2000;
// Orca registers its events one by one at start: one look at the registry
// after the burst.
constexpr int settle_ms = 100;
const char* const connectionname = "zelkra-screenreader";
const char* const registryservice = "org.a11y.atspi.Registry";
const char* const registrypath = "/org/a11y/atspi/registry";
const char* const registryinterface = "org.a11y.atspi.Registry";

// Which watch a posted answer belongs to: answers of a stopped watch are
// dropped.
std::atomic<unsigned> generation{0};

void report(bool running, unsigned from) {
  posttoui([running, from] {
    if (from != generation.load()) return;
    if (screenreaderstate.answered && screenreaderstate.running == running) return;
    screenreaderstate.answered = true;
    screenreaderstate.running = running;
    if (screenreaderstate.changed) screenreaderstate.changed(running);
  });
}

class watcher : public QObject {
  Q_OBJECT
 public:
  explicit watcher(unsigned from) : mine(from) {}
  ~watcher() override {
    if (bus.isConnected()) QDBusConnection::disconnectFromBus(QString::fromLatin1(connectionname));
  }

  void begin() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return;
    QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
        QDBus::Block, calltimeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty()) return;
    bus = QDBusConnection::connectToBus(address, QString::fromLatin1(connectionname));
    if (!bus.isConnected()) return;
    settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(settle_ms);
    connect(settle, &QTimer::timeout, this, &watcher::evaluate);
    for (const char* signal : {"EventListenerRegistered", "EventListenerDeregistered"})
      bus.connect(registryservice, registrypath, registryinterface, signal, this,
                  SLOT(listenerschanged(QDBusMessage)));
    evaluate();
  }

 public slots:
  void listenerschanged(const QDBusMessage&) { settle->start(); }

 private:
  void evaluate() {
    QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(registryservice, registrypath, registryinterface, "GetRegisteredEvents"),
        QDBus::Block, calltimeout_ms);
    std::vector<eventlistener> listeners;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
      list.beginArray();
      while (!list.atEnd()) {
        QString name, event;
        list.beginStructure();
        list >> name >> event;
        list.endStructure();
        listeners.push_back({name.toStdString(), event.toStdString()});
      }
      list.endArray();
    }
    report(screenreaderamong(listeners, [this](const std::string& name) { return ours(name); }), mine);
  }

  // Whether a bus name is a connection of this process (Qt's accessibility
  // bridge, or this watch): asked of the bus once per name.
  bool ours(const std::string& name) {
    auto known = pids.find(name);
    if (known != pids.end()) return known->second == ::getpid();
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    ask << QString::fromStdString(name);
    QDBusMessage reply = bus.call(ask, QDBus::Block, calltimeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const auto pid = pid_t(reply.arguments().first().toUInt());
    pids[name] = pid;
    return pid == ::getpid();
  }

  const unsigned mine;
  QDBusConnection bus{QString()};
  QTimer* settle = nullptr;
  std::map<std::string, pid_t> pids;
};

QThread* watchthread = nullptr;
watcher* watching = nullptr;

}  // namespace

void startscreenreaderwatch() {
  stopscreenreaderwatch();
  if (QCoreApplication::instance() == nullptr) return;
  const unsigned from = ++generation;
  watchthread = new QThread;
  watchthread->setObjectName("screenreader");
  watching = new watcher(from);
  watching->moveToThread(watchthread);
  QObject::connect(watchthread, &QThread::started, watching, &watcher::begin);
  QObject::connect(watchthread, &QThread::finished, watching, &QObject::deleteLater);
  watchthread->start();
}

void stopscreenreaderwatch() {
  ++generation;
  screenreaderstate.running = false;
  screenreaderstate.answered = false;
  if (watchthread == nullptr) return;
  watchthread->quit();
  // A thread still inside a bounded call is left behind with its watcher;
  // the process may end meanwhile.
  if (watchthread->wait(500)) delete watchthread;
  watchthread = nullptr;
  watching = nullptr;
}

#include "screenreader.moc"
