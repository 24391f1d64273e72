// The publisher's queue on the disk, its options and Home Assistant's discovery
// messages, without a broker.

#include "publish/HaDiscovery.h"
#include "publish/PublishOptions.h"
#include "publish/PublishQueue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray Payload(int n) {
    return QByteArray("{\"n\": ") + QByteArray::number(n) + '}';
}

// Sequence numbers and payloads of what the queue would send, from the head on.
std::vector<QByteArray> Pending(const PublishQueue& q) {
    std::vector<QByteArray> out;
    for (auto m = q.NextFrom(q.HeadSeq()); m; m = q.NextFrom(m->seq + 1))
        out.push_back(m->payload);
    return out;
}

class Queue : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(Queue, AcknowledgedMessagesLeaveOnlyOnceEveryEarlierOneHas) {
    PublishQueue q(dir.path());
    ASSERT_TRUE(q.Open());
    for (int n = 0; n < 4; ++n)
        ASSERT_TRUE(q.Append("t/sample", Payload(n), false));
    const uint64_t first = q.HeadSeq();
    q.Acknowledge(first + 2); // acknowledgements may come out of order
    EXPECT_EQ(q.Waiting(), 4u);
    q.Acknowledge(first);
    EXPECT_EQ(q.Waiting(), 3u);
    q.Acknowledge(first + 1);
    EXPECT_EQ(q.Waiting(), 1u);
    EXPECT_EQ(Pending(q), std::vector<QByteArray>{Payload(3)});
    q.Acknowledge(first + 1); // a repeat changes nothing
    q.Acknowledge(first + 99);
    EXPECT_EQ(q.Waiting(), 1u);
}

// A crash (the object goes without a word): what was not acknowledged comes back in
// order; what was acknowledged before the head was written may come again, never
// less.
TEST_F(Queue, AfterACrashUnacknowledgedMessagesComeBackInOrder) {
    {
        PublishQueue q(dir.path());
        ASSERT_TRUE(q.Open());
        for (int n = 0; n < 6; ++n)
            q.Append("t/sample", Payload(n), n == 0);
        q.Acknowledge(q.HeadSeq());
        q.Acknowledge(q.HeadSeq());
        q.SaveHead(true);
        q.Acknowledge(q.HeadSeq()); // the head on the disk stays at sample 2
    }
    PublishQueue again(dir.path());
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(Pending(again),
              (std::vector<QByteArray>{Payload(2), Payload(3), Payload(4), Payload(5)}));
    // New messages follow the old ones.
    again.Append("t/sample", Payload(6), false);
    EXPECT_EQ(Pending(again).back(), Payload(6));
    EXPECT_EQ(again.NextFrom(again.HeadSeq())->topic, QByteArray("t/sample"));
}

// A power cut in the middle of a write leaves half a line: it is passed over, the
// rest is kept.
TEST_F(Queue, AHalfWrittenLastLineIsPassedOver) {
    {
        PublishQueue q(dir.path());
        ASSERT_TRUE(q.Open());
        q.Append("t/sample", Payload(0), false);
        q.Append("t/sample", Payload(1), false);
    }
    PublishQueue probe(dir.path());
    QFile f(probe.OutboxPath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("{\"seq\":\"3\",\"topic\":\"t/sam");
    f.close();
    PublishQueue again(dir.path());
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(Pending(again), (std::vector<QByteArray>{Payload(0), Payload(1)}));
    again.Append("t/sample", Payload(2), false);
    EXPECT_EQ(Pending(again).size(), 3u);
}

TEST_F(Queue, AFullQueueGivesUpItsOldestAndCountsThem) {
    PublishQueue q(dir.path(), 3);
    ASSERT_TRUE(q.Open());
    for (int n = 0; n < 5; ++n)
        q.Append("t/sample", Payload(n), false);
    EXPECT_EQ(q.Waiting(), 3u);
    EXPECT_EQ(q.Dropped(), 2u);
    EXPECT_EQ(Pending(q), (std::vector<QByteArray>{Payload(2), Payload(3), Payload(4)}));
    // A message refused for good counts as dropped too, and lets the rest go.
    q.Discard(q.HeadSeq());
    EXPECT_EQ(q.Dropped(), 3u);
    EXPECT_EQ(Pending(q).front(), Payload(3));
}

// The status bar said "5 samples waiting" after a run of 3 samples: it counted the
// run's "running" and "stopped" with them. The queue counts its samples apart, through
// acknowledgements, a full queue giving way and a restart.
TEST_F(Queue, TheRunsStateMessagesWereCountedAsSamples) {
    {
        PublishQueue q(dir.path(), 4);
        ASSERT_TRUE(q.Open());
        q.Append("site/state", "running", true);
        for (int n = 0; n < 3; ++n)
            q.Append("site/sample", Payload(n), false);
        q.Append("site/state", "stopped", true);
        EXPECT_EQ(q.Waiting(), 4u);
        EXPECT_EQ(q.WaitingSamples(), 3u); // "running" gave way to the fifth message
        q.Acknowledge(q.HeadSeq());
        EXPECT_EQ(q.WaitingSamples(), 2u);
        q.SaveHead(true);
    }
    PublishQueue again(dir.path());
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.Waiting(), 3u);
    EXPECT_EQ(again.WaitingSamples(), 2u);
    again.Discard(again.HeadSeq());
    again.Acknowledge(again.HeadSeq());
    EXPECT_EQ(again.WaitingSamples(), 0u);
    EXPECT_EQ(again.Waiting(), 1u);
    EXPECT_FALSE(PublishQueue::IsSample("homeassistant/sensor/x/config"));
}

TEST_F(Queue, FilesAreEmptiedOnceNothingWaits) {
    PublishQueue q(dir.path());
    ASSERT_TRUE(q.Open());
    for (int n = 0; n < 3; ++n)
        q.Append("t/sample", Payload(n), false);
    EXPECT_GT(QFile(q.OutboxPath()).size(), 0);
    for (int n = 0; n < 3; ++n)
        q.Acknowledge(q.HeadSeq());
    q.SaveHead();
    EXPECT_EQ(QFile(q.OutboxPath()).size(), 0);
    q.Append("t/sample", Payload(3), false);
    PublishQueue again(dir.path());
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(Pending(again), std::vector<QByteArray>{Payload(3)});
}

TEST_F(Queue, AFolderThatCannotBeMadeIsReported) {
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PublishQueue q(dir.filePath(QStringLiteral("file/queue")));
    QString error;
    EXPECT_FALSE(q.Open(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PublishOptionsTest, BrokerUrls) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        bool tls;
    } cases[] = {
        {"mqtt://broker.local", true, "broker.local", 1883, false},
        {"mqtt://10.0.0.5:1884", true, "10.0.0.5", 1884, false},
        {"mqtts://broker.local", true, "broker.local", 8883, true},
        {"MQTTS://[::1]:8884/", true, "::1", 8884, true},
        {"http://broker.local", false, "", 0, false},
        {"mqtt://user:secret@broker.local", false, "", 0, false},
        {"mqtt://broker.local/topic", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"broker.local:1883", false, "", 0, false},
    };
    for (const auto& c : cases) {
        PublishOptions o;
        const auto why = ParseBrokerUrl(QString::fromLatin1(c.url), o);
        EXPECT_EQ(!why.has_value(), c.ok) << c.url;
        if (why) {
            EXPECT_FALSE(why->contains(QStringLiteral("secret"))) << c.url;
            continue;
        }
        EXPECT_EQ(o.host, QString::fromLatin1(c.host)) << c.url;
        EXPECT_EQ(o.port, c.port) << c.url;
        EXPECT_EQ(o.tls, c.tls) << c.url;
    }
}

TEST(PublishOptionsTest, DefaultsAndChecks) {
    EXPECT_EQ(DefaultTopicPrefix(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("orvex/ttyUSB0"));
    EXPECT_EQ(DefaultTopicPrefix(QStringLiteral("COM3")), QStringLiteral("orvex/COM3"));
    EXPECT_EQ(DefaultTopicPrefix(QStringLiteral("/dev/serial/by-id/usb+#x")),
              QStringLiteral("orvex/usb__x"));
    EXPECT_LE(DefaultClientId(QStringLiteral("/dev/ttyUSB0")).size(), 23);

    PublishOptions o;
    o.host = QStringLiteral("b");
    CompleteOptions(o, QStringLiteral("/dev/ttyACM1"), QStringLiteral("/data"));
    EXPECT_EQ(o.topicPrefix, QStringLiteral("orvex/ttyACM1"));
    EXPECT_EQ(o.queueFolder, QStringLiteral("/data"));
    EXPECT_FALSE(CheckOptions(o).has_value());
    for (const char* prefix : {"orvex/+", "a/#", ""}) {
        PublishOptions bad = o;
        bad.topicPrefix = QString::fromLatin1(prefix);
        EXPECT_TRUE(CheckOptions(bad).has_value()) << prefix;
    }
    PublishOptions qos = o;
    qos.qos = 3;
    EXPECT_TRUE(CheckOptions(qos).has_value());

    setenv(kMqttUserVariable, "meter", 1);
    setenv(kMqttPasswordVariable, "pw", 1);
    ApplyCredentialVariables(o);
    unsetenv(kMqttUserVariable);
    unsetenv(kMqttPasswordVariable);
    EXPECT_EQ(o.user, QStringLiteral("meter"));
    EXPECT_EQ(o.password, QStringLiteral("pw"));
}

// Which sensors a run announces: the channels it has, the powers only for a pair of
// volts and amperes.
TEST(Discovery, SensorsFollowTheChannelsOfTheRun) {
    const auto keys = [](const std::array<QString, 2>& units) {
        std::vector<QString> out;
        for (const DiscoveryMessage& m :
             DiscoveryMessages(QStringLiteral("orvex/p"), QStringLiteral("node"), units)) {
            const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
            EXPECT_FALSE(o.isEmpty()) << m.payload.constData();
            EXPECT_EQ(o[QStringLiteral("availability_topic")].toString(),
                      QStringLiteral("orvex/p/state"));
            out.push_back(QString::fromUtf8(m.topic));
        }
        return out;
    };
    const auto both = keys({QStringLiteral("V"), QStringLiteral("A")});
    EXPECT_EQ(both.size(), 11u);
    EXPECT_EQ(both.front(), QStringLiteral("homeassistant/sensor/node/ch1_rms/config"));
    EXPECT_EQ(keys({QStringLiteral("A"), QString()}).size(), 3u);
    EXPECT_EQ(keys({QStringLiteral("V"), QStringLiteral("V")}).size(), 6u);
    EXPECT_EQ(DiscoveryNodeId(QStringLiteral("orvex-host.lan-tty/0")),
              QStringLiteral("orvex-host_lan-tty_0"));
}

} // namespace
