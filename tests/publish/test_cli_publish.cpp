// orvex-dl realtime against the simulator on a real pseudo-terminal: its lines in
// JSON and line protocol, and its samples published to a real mosquitto that goes
// away in the middle of the run and comes back. Nothing here waits a fixed time:
// every wait polls for what it needs, with a generous bound.

#include "Broker.h"
#include "LineProtocolReader.h"
#include "support/SimProcess.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

constexpr int kRunMs = 120000; // bound of a whole run; a passing one takes ~40 s

// orvex-dl with its own data folder (where the queue lives), Berlin time.
class CliProcess {
public:
    explicit CliProcess(const QString& dataDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        env.insert(QStringLiteral("DATALOGGER_DIR"), dataDir);
        env.remove(QStringLiteral("DATALOGGER_MQTT_USER"));
        env.remove(QStringLiteral("DATALOGGER_MQTT_PASSWORD"));
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out += m_process.readAllStandardOutput(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err += m_process.readAllStandardError(); });
    }
    ~CliProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool Start(const QStringList& args) {
        m_process.start(QStringLiteral(DL_CLI_PATH), args);
        return m_process.waitForStarted(5000);
    }
    // Runs to its end; false when it did not end within the bound.
    bool Finish(int limitMs = kRunMs) {
        return PumpUntil([this] { return m_process.state() == QProcess::NotRunning; }, limitMs);
    }
    int ExitCode() const {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QStringList Lines() const { return QString::fromUtf8(m_out).split('\n', Qt::SkipEmptyParts); }
    QString Err() const { return QString::fromUtf8(m_err); }

private:
    QProcess m_process;
    QByteArray m_out, m_err;
};

class CliPublish : public ::testing::Test {
protected:
    void SetUp() override {
        CoreApp();
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        ASSERT_FALSE(broker::Program().isEmpty()) << "mosquitto is not installed";
        ASSERT_TRUE(sim.Start({}));
    }
    QTemporaryDir dataDir;
    QTemporaryDir brokerDir;
    SimProcess sim;
};

// One CSV line's fields by column name.
std::map<QString, QString> CsvFields(const QString& header, const QString& line) {
    const QStringList keys = header.split(',');
    const QStringList values = line.split(',');
    std::map<QString, QString> out;
    for (qsizetype i = 0; i < keys.size(); ++i)
        out[keys[i]] = values.value(i);
    return out;
}

// A JSON number against the CSV's text of the same value: both round the same
// figure, the JSON to `decimals`.
void ExpectSameValue(const QJsonValue& json, const QString& csv, int decimals, const char* what) {
    if (csv.isEmpty()) {
        EXPECT_TRUE(json.isUndefined()) << what << " is not in the CSV line";
        return;
    }
    ASSERT_TRUE(json.isDouble()) << what;
    EXPECT_NEAR(json.toDouble(), csv.toDouble(), 0.5 * std::pow(10.0, -decimals) + 1e-9) << what;
}

// The message of one sample against its CSV line.
void ExpectMessageEqualsLine(const QJsonObject& m, const std::map<QString, QString>& csv) {
    EXPECT_EQ(QDateTime::fromString(m["time"].toString(), Qt::ISODate),
              QDateTime::fromString(csv.at("time"), Qt::ISODate));
    for (const char* ch : {"ch1", "ch2"}) {
        const QJsonObject c = m[QLatin1String(ch)].toObject();
        const QString key = QString::fromLatin1(ch);
        EXPECT_EQ(c["unit"].toString(), csv.at(key + "_unit"));
        ExpectSameValue(c["rms"], csv.at(key + "_rms"), 1, "rms");
        ExpectSameValue(c["hz"], csv.at(key + "_hz"), 1, "hz");
        ExpectSameValue(c["thd"], csv.at(key + "_thd"), 1, "thd");
    }
    ExpectSameValue(m["s_va"], csv.at("s_va"), 0, "s_va");
    ExpectSameValue(m["p_w"], csv.at("p_w"), 0, "p_w");
    ExpectSameValue(m["q_var"], csv.at("q_var"), 0, "q_var");
    ExpectSameValue(m["pf"], csv.at("pf"), 3, "pf");
    ExpectSameValue(m["phi_deg"], csv.at("phi_deg"), 1, "phi_deg");
}

TEST_F(CliPublish, BrokerAwayInTheMiddleOfARunLosesNoSampleAndKeepsTheirOrderAndTimes) {
    broker::Broker b(brokerDir.path());
    ASSERT_TRUE(b.Start());
    broker::Subscriber sub(QStringLiteral("test-cli-sub"), {QStringLiteral("orvex/cli/#")});
    ASSERT_TRUE(sub.Connect(b.Port()));

    CliProcess cli(dataDir.path());
    ASSERT_TRUE(cli.Start({"realtime", "--port", sim.device, "--interval", "2", "--count", "20",
                           "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1").arg(b.Port()), "--topic",
                           "orvex/cli", "--qos", "1"}));
    // The header and five samples, then the broker goes for five samples' time (10 s).
    ASSERT_TRUE(PumpUntil([&] { return cli.Lines().size() >= 6; }, kRunMs))
        << cli.Err().toStdString();
    b.Stop();
    ASSERT_TRUE(PumpUntil([&] { return cli.Lines().size() >= 11; }, kRunMs))
        << cli.Err().toStdString();
    EXPECT_TRUE(
        cli.Err().contains(QRegularExpression("unreachable.*[1-9][0-9]* messages? waiting")))
        << cli.Err().toStdString();
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(cli.Finish()) << cli.Err().toStdString();
    ASSERT_EQ(cli.ExitCode(), 0) << cli.Err().toStdString();
    const QStringList csv = cli.Lines();
    ASSERT_EQ(csv.size(), 21) << cli.Err().toStdString();

    // Every sample arrives, in the order taken; a repeat at QoS 1 is allowed.
    const auto unique = [&] {
        std::set<QByteArray> seen;
        for (const broker::Message& m : sub.On("orvex/cli/sample"))
            seen.insert(m.payload);
        return seen.size();
    };
    ASSERT_TRUE(PumpUntil([&] { return unique() >= 20; }, 30000)) << unique() << " samples";
    // First deliveries in arrival order: compared with the CSV line by line, their
    // times show the order.
    std::vector<QJsonObject> received;
    std::set<QString> times;
    for (const broker::Message& m : sub.On("orvex/cli/sample")) {
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        if (times.insert(o["time"].toString()).second)
            received.push_back(o);
    }
    ASSERT_EQ(received.size(), 20u);
    for (size_t n = 0; n < 20; ++n) {
        SCOPED_TRACE(n + 1);
        ExpectMessageEqualsLine(received[n], CsvFields(csv[0], csv[int(n) + 1]));
    }
    // The run's state ends as stopped.
    const std::vector<broker::Message> state = sub.On("orvex/cli/state");
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state.back().payload, "stopped");
}

TEST_F(CliPublish, JsonAndLineProtocolLinesParseAndCarryTheCsvValues) {
    CliProcess csvRun(dataDir.path()), jsonRun(dataDir.path()), influxRun(dataDir.path());
    const QStringList run{"realtime", "--port", sim.device, "--interval", "2", "--count", "2"};
    ASSERT_TRUE(csvRun.Start(run));
    ASSERT_TRUE(csvRun.Finish());
    ASSERT_TRUE(jsonRun.Start(run + QStringList{"--format", "jsonl"}));
    ASSERT_TRUE(jsonRun.Finish());
    ASSERT_TRUE(influxRun.Start(run + QStringList{"--format", "influx"}));
    ASSERT_TRUE(influxRun.Finish());
    ASSERT_EQ(csvRun.Lines().size(), 3);
    ASSERT_EQ(jsonRun.Lines().size(), 2) << jsonRun.Err().toStdString();
    ASSERT_EQ(influxRun.Lines().size(), 2) << influxRun.Err().toStdString();
    // The simulator serves the same frame over and over: the values of every run are
    // the same, the times are not.
    const std::map<QString, QString> csv = CsvFields(csvRun.Lines()[0], csvRun.Lines()[1]);
    for (const QString& line : jsonRun.Lines()) {
        QJsonParseError e{};
        QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &e).object();
        ASSERT_EQ(e.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_EQ(o["interval_s"].toInt(), 2);
        o["time"] = csv.at("time");
        ExpectMessageEqualsLine(o, csv);
    }
    for (const QString& line : influxRun.Lines()) {
        lineprotocol::Reader reader(line.toUtf8());
        const std::optional<lineprotocol::Line> l = reader.Parse();
        ASSERT_TRUE(l) << line.toStdString() << ": " << reader.Error();
        EXPECT_EQ(l->measurement, "orvex");
        EXPECT_EQ(l->tags.at("port"), sim.device.toStdString());
        EXPECT_EQ(l->tags.at("ch1_unit"), "V");
        ASSERT_TRUE(l->timestamp);
        EXPECT_EQ(*l->timestamp % 1000000000, 0);
        EXPECT_NEAR(l->numbers.at("ch1_rms"), csv.at("ch1_rms").toDouble(), 0.051);
        EXPECT_NEAR(l->numbers.at("p_w"), csv.at("p_w").toDouble(), 0.51);
        EXPECT_NEAR(l->numbers.at("pf"), csv.at("pf").toDouble(), 0.0005);
    }
}

TEST_F(CliPublish, BrokerOptionsAreCheckedBeforeTheLoggerIsTouched) {
    struct Case {
        QStringList args;
        const char* says;
    };
    const QStringList run{"realtime", "--port", sim.device, "--interval", "2", "--count", "2"};
    for (const Case& c :
         {Case{{"--topic", "x"}, "--topic needs --mqtt"}, Case{{"--mqtt", "http://host"}, "--mqtt"},
          Case{{"--mqtt", "mqtt://user:secret@host"}, "--mqtt"},
          Case{{"--mqtt", "mqtt://host", "--qos", "3"}, "--qos"},
          Case{{"--mqtt", "mqtt://host", "--topic", "a/#"}, "topic"},
          Case{{"--format", "xml"}, "--format"}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CliProcess cli(dataDir.path());
        ASSERT_TRUE(cli.Start(run + c.args));
        ASSERT_TRUE(cli.Finish(20000));
        EXPECT_EQ(cli.ExitCode(), 2);
        EXPECT_TRUE(cli.Err().contains(QLatin1String(c.says))) << cli.Err().toStdString();
        EXPECT_FALSE(cli.Err().contains(QLatin1String("secret"))) << cli.Err().toStdString();
        EXPECT_TRUE(cli.Lines().isEmpty());
    }
}

} // namespace
