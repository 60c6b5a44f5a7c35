// The waits of the toolkit layer.
#include <gtest/gtest.h>

#include <QTimer>

#include "ui/ui.h"

TEST(Waits, EndWhenTheFlagClears) {
  bool waiting = true;
  QTimer::singleShot(1, [&waiting] { waiting = false; });
  waitwhile(waiting);
  EXPECT_FALSE(waiting);
  EXPECT_FALSE(ui.quitting);
}

TEST(Waits, EndWhenTheApplicationQuits) {
  // A handler of the running application waits on a flag that nothing will
  // clear, and the application is told to quit meanwhile.
  bool unending = true;
  bool ended = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(1, [] { QCoreApplication::quit(); });
    waitwhile(unending);
    ended = true;
  });
  QCoreApplication::exec();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(ui.quitting);
  ui.reset();
}
