#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QrView;

// What a teacher puts on the class room's projector so that students reach the exam from
// their phones: the exam code in the code typeface, the page's address and its QR code,
// full screen and large enough to read from the back of the room.
class ShowToClass : public QWidget {
    Q_OBJECT
public:
    ShowToClass(const QString& code, const QString& title, QWidget* parent = nullptr);

    // The address a student opens: the server's public page address when it has one
    // (api/exampage, "" when it has none), else this client's own server address.
    static QString pageAddress(const QString& fromServer, const QString& code);

    QString address() const { return m_address; }
    const QImage& qrImage() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void exampage();
    void showAddress(const QString& fromServer);

    QString m_code;
    QString m_address;
    QLabel* m_addressLabel;
    QrView* m_qr;
};
