// The few services of the window toolkit that the procedural code calls
// directly: the message pump and its waits, message boxes, ending at once.
#pragma once
#include <QApplication>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Handles the window messages that are waiting, then returns.
void processmessages();

// Processes messages at least once, then sleeps in the event loop until flag
// is false or the application is quitting. Whatever clears the flag must run
// on the UI thread (a handler, a timer, an event posted by a worker), so that
// it also wakes this loop.
void waitwhile(const bool& flag);

// Sleeps in the event loop until the next event arrives, handles it, returns.
void waitfornextevent();

// True once the application has been told to quit (or has none): a loop of
// waits would otherwise go on with an event loop that no longer delivers.
// Handles the waiting window messages while it finds out.
bool applicationquitting();

// Sleeps in the event loop until the steady clock reaches `until`, handling
// meanwhile what is not the user's input: a close request, a signal's or a
// bus's notifier, timers, the accessibility bridge's calls. The keyboard's
// keys (and what postasinput runs) are held in their order for the first
// wait after this one. (On X11 the pointer's clicks are not held: the
// program is used from the keyboard.) For the pauses that time what is heard (a
// click, a pause on a leading mark): they keep their length to the
// millisecond while every way out is answered at once.
void waitholdinginput(std::chrono::steady_clock::time_point until);

// Runs f on the UI thread as a key of the user's: queued behind the events
// waiting there, and held, like the keyboard's keys, while a wait holds
// input (waitholdinginput), so that it never runs inside a key handler's
// pause nor ahead of a key that came before it. Callable from any thread.
void postasinput(std::function<void()> f);

// The toolkit layer's state.
struct uistate {
  // The application has been asked to quit: the waits end, so that nested
  // loops unwind to the one that quits instead of sleeping on.
  bool quitting = false;
  // The text box whose caret moved without a screen reader being told
  // (withoutcaretnotice), and the offset the reader last knew there.
  QObject* quietcaretwidget = nullptr;
  int readercaret = -1;
  // How many waits that hold input are on the stack, and what postasinput
  // brought meanwhile, in its order; posted again when the outermost ends.
  int inputholds = 0;
  std::vector<std::function<void()>> heldinput;
  // Presses of Alt that an event filter (a screen reader's bridge) took on
  // their way to a window and has not yet let go; of those, the ones taken
  // before the open menu opened. (altreached: the press being delivered
  // reached a widget.)
  int altsheld = 0;
  int altsbeforemenu = 0;
  bool altreached = false;
  void reset() { *this = uistate{}; }
};
extern uistate ui;

// Runs f on the UI thread, queued behind the events already waiting there;
// a wait sleeping in the event loop wakes for it. This is how the worker
// threads of the platform layers reach the application. Callable from any
// thread; does nothing without an application object.
void posttoui(std::function<void()> f);

// A caption as a screen reader or a voice says it: "&Ok" reads "Ok"; "&&"
// stands for one ampersand.
QString withoutaccelerator(const QString& caption);

// Runs move without telling the accessibility bridge, and so a screen
// reader, of the caret moves it makes; every other accessibility event goes
// out as always. For a move whose reading the application speaks itself: a
// screen reader told of it would read it too, in its own way.
// widget is the text box whose caret moves, caretbefore its caret offset
// before the move.
void withoutcaretnotice(QObject* widget, int caretbefore, const std::function<void()>& move);
// Whether a screen reader will pass over a caret move of widget that was
// told to it and ended at caretafter: a reader stays silent on a caret
// event that names the offset it last knew, which after moves kept from it
// is the one before them. Forgets those moves: from this move on the
// reader knows where the caret is.
bool readerpassesover(QObject* widget, int caretafter);

// A modal message box with a Windows-1250 text. Tests replace it through
// messageboxhook, which then receives the text instead.
void showmessage(const std::string& cp1250text);
extern std::function<void(const std::string&)> messageboxhook;

// Ends the process now with that status, from however deep in nested
// waits, without waiting for any thread of a library. Tests can replace
// it through endhook (which must not return normally).
[[noreturn]] void endatonce(int status = 0);
extern std::function<void()> endhook;

// The application object: an exception that reaches the event loop is shown
// in a message box with its own text and abandons only the handler that
// raised it.
class ZelkraApplication : public QApplication {
 public:
  ZelkraApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  bool deliver(QObject* receiver, QEvent* event);
  bool altpressforopenmenu(QObject* receiver, QEvent* event);

 protected:
  bool event(QEvent* e) override;
};

// Shows e's text the way an exception reaching the event loop is shown.
void reportexception(const std::exception& e);
