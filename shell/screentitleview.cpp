/*
 * A pane built here holds one bold label in its top left corner, and the label's text is the only
 * copy of the caption, so SetCaption and GetCaption work on it directly.
 */
#include "shell/screentitleview.h"

#include "shell/screentable.h"

#include <QLabel>
#include <QVBoxLayout>

CScreenTitleView::CScreenTitleView(int kind, QWidget* parent)
    : QWidget(parent), m_nKind(kind), m_pCaption(new QLabel(ScreenTitle(kind), this))
{
    QFont font = m_pCaption->font();
    font.setBold(true);
    m_pCaption->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_pCaption, 0, Qt::AlignLeft | Qt::AlignTop);
}

QString CScreenTitleView::GetCaption() const
{
    return m_pCaption->text();
}

void CScreenTitleView::SetCaption(const QString& title)
{
    m_pCaption->setText(title);
}

std::unique_ptr<QWidget> CScreenTitleView::Create(const ScreenViewArgs& args)
{
    // Only the kind is used; the widget has no parent yet.
    return std::make_unique<CScreenTitleView>(args.kind);
}
