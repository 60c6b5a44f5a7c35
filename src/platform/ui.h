// The few services of the window toolkit that the procedural code calls
// directly: the message pump and its waits, message boxes, ending at once.
#pragma once
#include <QApplication>
#include <functional>
#include <string>

// Handles the window messages that are waiting, then returns.
void processmessages();

// Processes messages at least once, then sleeps in the event loop until flag
// is false. Whatever clears the flag must run on the UI thread (a handler, a
// timer, an event posted by a worker), so that it also wakes this loop.
void waitwhile(const bool& flag);

// Sleeps in the event loop until the next event arrives, handles it, returns.
void waitfornextevent();

// True once the application has been told to quit (or has none): a loop of
// waits would otherwise go on with an event loop that no longer delivers.
// Handles the waiting window messages while it finds out.
bool applicationquitting();

// A plain sleep: window messages are not handled meanwhile.
void sleepms(int ms);

// A modal message box with a Windows-1250 text. Tests replace it through
// messageboxhook, which then receives the text instead.
void showmessage(const std::string& cp1250text);
extern std::function<void(const std::string&)> messageboxhook;

// Ends the process now, from however deep in nested waits. Tests can replace
// it through endhook (which must not return normally).
[[noreturn]] void endatonce();
extern std::function<void()> endhook;

// The application object: an exception that reaches the event loop is shown
// in a message box with its own text and abandons only the handler that
// raised it.
class ZelkraApplication : public QApplication {
 public:
  ZelkraApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows e's text the way an exception reaching the event loop is shown.
void reportexception(const std::exception& e);
