#pragma once

class QCoreApplication;

namespace brennix::ui {

// Qt's own texts (file dialog columns, standard buttons) in German, as the
// program's own are, where Debian's Qt translations are installed. Answers
// whether they were found; without them those few texts stay English.
bool install_german_translation(QCoreApplication& application);

}  // namespace brennix::ui
