/*
 * Builds the announcement's widgets, styles its markdown and wires its buttons. announcementBody
 * creates the content before the frame exists, so the constructor finds the two buttons again by
 * object name. The markdown view keeps its source text; its theme callback parses that text again
 * and then has styleDocument write heading fonts and link colours into the new contents. Enter
 * goes to OK, or to the call to action when the announcement blocks.
 */
#include "uikit/widgets/announcement.dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

#include "uikit/design/fonts.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
// Built inside the frame's constructor, before the frame exists.
QWidget* announcementBody(const TAnnouncementDialog::Options& options) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (options.title) {
    auto* title = new TText(*options.title, TText::role(&TTextTheme::titleLarge), TText::onSurface());
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(12);
  }
  auto* markdown = new TMarkdownView(options.markdown);
  column->addWidget(markdown, 1);
  column->addSpacing(16);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  row->addStretch(1);
  auto* okButton = new TButton(asTranslatable(QStringLiteral("OK")), {.variant = TButton::Variant::text, .padding = {12, 0, 12, 0}});
  okButton->setEnabled(!options.blocking);
  // The constructor looks the button up by this name, so the two strings must stay equal.
  okButton->setObjectName(QStringLiteral("announcementOk"));
  row->addWidget(okButton);
  // The button needs both a label and a handler; if either is absent it is not made, and the
  // constructor's lookup leaves m_callToAction null.
  if (options.callToActionLabel && options.onCallToAction) {
    row->addSpacing(8);
    auto* cta = new TButton(*options.callToActionLabel, {.variant = TButton::Variant::filled});
    cta->setObjectName(QStringLiteral("announcementCallToAction"));
    row->addWidget(cta);
  }
  column->addLayout(row);
  return body;
}
}  // namespace

namespace {
// Markdown ignores style sheets: headings take the headline font and links the link colour here.
void styleDocument(QTextDocument* document, const TThemeData& theme) {
  QTextCharFormat link;
  link.setForeground(theme.colors().hyperlinkColor);
  QTextCharFormat heading;
  heading.setFontFamilies({TFonts::headline});
  heading.setFontWeight(QFont::Normal);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() > 0) {
      QTextCursor cursor(block);
      // Selects the whole heading; merging then changes only family and weight and keeps the other
      // properties, such as the size.
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(heading);
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
      QTextCursor cursor(document);
      // Fragment positions count from the start of the document, not of the block, so they can be
      // set on a document cursor directly.
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.mergeCharFormat(link);
    }
  }
}
}  // namespace

TMarkdownView::TMarkdownView(QString markdown, QWidget* parent) : QTextBrowser(parent), m_markdown(std::move(markdown)) {
  setFrameShape(QFrame::NoFrame);
  setOpenExternalLinks(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  viewport()->setAutoFillBackground(false);
  setLayoutDirection(Qt::LeftToRight);
  TWidgetTheme::watch(this, [this] {
    const TThemeData& theme = TWidgetTheme::theme(this);
    setFont(TWidgetTheme::font(theme.textTheme.bodyMedium));
    QPalette pal = palette();
    pal.setColor(QPalette::Text, theme.colorScheme.onSurface);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Link, theme.colors().hyperlinkColor);
    setPalette(pal);
    document()->setDefaultStyleSheet(
        QStringLiteral("a{color:%1;}").arg(theme.colors().hyperlinkColor.name()));
    // setMarkdown replaces the contents and with them the formats merged for the previous theme,
    // so styleDocument has to run after it each time.
    setMarkdown(m_markdown);
    document()->setDocumentMargin(0);
    styleDocument(document(), theme);
    verticalScrollBar()->setStyleSheet(TWidgetTheme::scrollBarStyleSheet(theme));
    updateGeometry();
  });
}

QSize TMarkdownView::sizeHint() const {
  // 560 - 40 = 520: the widest dialog less the 20-pixel margin that the constructor gives the
  // frame on either side.
  const int width = TAnnouncementDialog::kMaximumWidth - 40;
  return {width, heightForWidth(width)};
}

int TMarkdownView::heightForWidth(int width) const {
  // Measures on a copy, so that asking for a height does not change the text width of the document
  // on display; rounding up keeps a fractional last line from being cut.
  QTextDocument* doc = document()->clone();
  doc->setTextWidth(width);
  const int height = int(std::ceil(doc->size().height()));
  delete doc;
  return height;
}

TAnnouncementDialog::TAnnouncementDialog(Options options, QWidget* parent)
    : TDialogFrame(announcementBody(options), QSize(kMaximumWidth, QWIDGETSIZE_MAX),
                   QMargins(20, 20, 20, 20), std::nullopt, parent) {
  m_ok = findChild<QWidget*>(QStringLiteral("announcementOk"));
  m_callToAction = findChild<QWidget*>(QStringLiteral("announcementCallToAction"));
  connect(static_cast<QAbstractButton*>(m_ok), &QAbstractButton::clicked, this, [this] { TDialog::close(this); });
  if (m_callToAction) {
    // The handler is copied into the connection because options ends with the constructor. It
    // receives the dialog and must close it itself if it wants that.
    connect(static_cast<QAbstractButton*>(m_callToAction), &QAbstractButton::clicked, this,
            [this, fn = options.onCallToAction] { fn(this); });
  }
  // Enter acknowledges with OK; a blocking announcement leaves only its call to action.
  QWidget* enter = options.blocking ? m_callToAction : m_ok;
  // A blocking announcement without a call to action has no default button.
  if (enter) TModalRoute::setDefaultButton(static_cast<QAbstractButton*>(enter));
}
