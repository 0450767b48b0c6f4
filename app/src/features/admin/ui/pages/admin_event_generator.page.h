// The staff page that generates the public events of a date range ("/admin/event-generator"): the range, the
// output kind (the readable table or the SQL script for public_events), and where to write the file. The
// search runs on a worker with its progress shown and can be cancelled; a cancelled run writes nothing.
#pragma once

#include <QDate>
#include <QFuture>
#include <QWidget>
#include <optional>

class QCheckBox;
class TButton;
class TDialogButton;
class TText;

class TAdminEventGeneratorPage : public QWidget {
  Q_OBJECT
 public:
  explicit TAdminEventGeneratorPage(QWidget* parent = nullptr);
  ~TAdminEventGeneratorPage() override;

  QDate startDate() const { return m_start; }
  QDate endDate() const { return m_end; }
  void setStartDate(const QDate& date);
  void setEndDate(const QDate& date);
  bool sqlOutput() const;
  void setSqlOutput(bool sql);

  // Asks where to write the file, then runs the search.
  void generate();
  void cancel();
  bool isRunning() const { return m_running; }
  QString statusText() const;

 private:
  void pickDate(bool start);
  void run(const QString& path);
  void setRunning(bool running);
  void showStatus(const QString& text);

  QDate m_start{2025, 3, 1};
  QDate m_end{2025, 5, 1};
  TButton* m_startButton = nullptr;
  TButton* m_endButton = nullptr;
  QCheckBox* m_sql = nullptr;
  TButton* m_generateButton = nullptr;
  TDialogButton* m_cancelButton = nullptr;
  TText* m_status = nullptr;
  QFuture<QString> m_run;
  bool m_running = false;
};
