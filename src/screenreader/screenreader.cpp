// The screen reader watch. Every D-Bus call here is made on a thread of the
// layer and bounded by calltimeout_ms: connecting to a bus and its first
// call block in Qt, and an accessibility bus that hangs must not freeze the
// window. What the thread learns reaches the application through posttoui.
#include "screenreader/screenreader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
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

bool screenreadername(const std::string& processname) { return processname == "orca"; }

bool screenreaderamong(const std::vector<eventlistener>& listeners, bool readerenabled,
                       const std::function<listenerkind(const std::string& bus)>& kind) {
  return std::any_of(listeners.begin(), listeners.end(), [&](const eventlistener& l) {
    if (!readerlistens(l.event)) return false;
    const listenerkind k = kind(l.bus);
    return k == listenerkind::screenreader || (readerenabled && k == listenerkind::other);
  });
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
    // The desktop's word that a screen reader is on, followed live.
    session.connect("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                    this, SLOT(listenerschanged(QDBusMessage)));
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
    report(screenreaderamong(listeners, readerenabled(), [this](const std::string& name) { return kindof(name); }),
           mine);
  }

  // org.a11y.Status's ScreenReaderEnabled on the session bus; false when it
  // cannot be read.
  bool readerenabled() {
    QDBusMessage ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                      "org.freedesktop.DBus.Properties", "Get");
    ask << QString::fromLatin1("org.a11y.Status") << QString::fromLatin1("ScreenReaderEnabled");
    QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, calltimeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
  }

  // Who holds a bus name: this process (Qt's accessibility bridge, or this
  // watch), a screen reader by its process name, or another program. Asked
  // of the bus once per name; a name's process does not change.
  listenerkind kindof(const std::string& name) {
    auto known = kinds.find(name);
    if (known != kinds.end()) return known->second;
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    ask << QString::fromStdString(name);
    QDBusMessage reply = bus.call(ask, QDBus::Block, calltimeout_ms);
    // Gone before it was asked: it listens no more.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return listenerkind::other;
    const auto pid = pid_t(reply.arguments().first().toUInt());
    listenerkind kind = listenerkind::other;
    if (pid == ::getpid()) {
      kind = listenerkind::ours;
    } else {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string processname;
      std::getline(comm, processname);
      if (screenreadername(processname)) kind = listenerkind::screenreader;
    }
    kinds[name] = kind;
    return kind;
  }

  const unsigned mine;
  QDBusConnection bus{QString()};
  QTimer* settle = nullptr;
  std::map<std::string, listenerkind> kinds;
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
