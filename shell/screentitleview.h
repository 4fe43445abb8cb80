// The view of a screen whose own views are not built yet: it shows the screen's title and nothing
// else, in both panes. It holds and edits no setup data.
#pragma once

#include "shell/screenview.h"

#include <QWidget>
#include <memory>

class QLabel;

class CScreenTitleView final : public QWidget, public IFilterScreenView
{
    Q_OBJECT

public:
    explicit CScreenTitleView(int kind, QWidget* parent = nullptr);

    int GetKind() const { return m_nKind; }
    QString GetCaption() const;

    void OnInitialUpdate() override {}
    void SetCaption(const QString& title) override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

private:
    const int m_nKind;
    QLabel* m_pCaption;
};
