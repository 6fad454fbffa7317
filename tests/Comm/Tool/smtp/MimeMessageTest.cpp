/*
 * Checks two SMTP pieces. SmtpClient::dotStuffed doubles a dot that starts a line, so no line of
 * the data reads as the terminator. MimeMessage's bytes must leave out Bcc addresses while
 * envelopeRecipients still lists them.
 */
#include "smtp/MimeMessage.h"
#include "smtp/EmailAddress.h"
#include "smtp/MimeText.h"
#include "smtp/SmtpClient.h"

#include <gtest/gtest.h>

namespace {

// Only a dot at the very start or right after CRLF gains another dot, so "..b" becomes "...b" and
// inner dots stay.
TEST(SmtpKitTest, DotStuffingKeepsEveryLineFromEndingTheData) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {".", ".."},
        {"a\r\n.\r\nb", "a\r\n..\r\nb"},
        {"a\r\n..b", "a\r\n...b"},
        {"no.dots\r\nhere.", "no.dots\r\nhere."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmtpClient::dotStuffed(c.in), QByteArray(c.out)) << c.in;
}

TEST(SmtpKitTest, BlindCopiesGoToTheEnvelopeOnly) {
    MimeMessage message;
    message.setSender(EmailAddress(QStringLiteral("from@x.example"), QStringLiteral("Feedback")));
    message.addRecipient(EmailAddress(QStringLiteral("to@x.example"), QStringLiteral("客服")));
    message.addBcc(EmailAddress(QStringLiteral("hidden@x.example"), QStringLiteral("kvel")));
    MimeText text(QStringLiteral("hello"));
    message.addPart(&text);

    const QByteArray bytes = message.toBytes();
    EXPECT_FALSE(bytes.contains("hidden@x.example"));
    EXPECT_FALSE(bytes.contains("kvel"));
    EXPECT_FALSE(bytes.contains("Bcc"));
    // A non-ASCII display name is written as a UTF-8 base64 encoded word before the address.
    EXPECT_TRUE(bytes.contains("To: =?utf-8?B?" + QStringLiteral("客服").toUtf8().toBase64() +
                               "?= <to@x.example>\r\n"));
    const QList<EmailAddress> envelope = message.envelopeRecipients();
    // The envelope holds the To address first, then the Bcc one.
    ASSERT_EQ(envelope.size(), 2);
    EXPECT_EQ(envelope[1].address(), QStringLiteral("hidden@x.example"));
    // The text part's "hello" appears base64 encoded as aGVsbG8=.
    EXPECT_TRUE(bytes.contains(QByteArray("aGVsbG8=\r\n")));
}

} // namespace
