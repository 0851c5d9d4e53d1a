/*
 * Drives TCatalogueCheck::Faults with small translation sources written on the spot. Each data row
 * gives two lists of texts: one becomes the source under check, the other is compiled by lrelease
 * and loaded into a QTranslator, so the two can disagree as a stale or truncated build would. A
 * row may also list texts found in the code, written as a third file. Faults then sees all of
 * these together, and the row names the one fault expected, or none.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "ui/CatalogueCheck.h"

namespace skewpave {

namespace {

// Texts of one context, each with its translation (empty: unfinished).
using TTexts = QList<QPair<QString, QString>>;

// The texts go into the XML unescaped, so they must hold no & or <. The header is written even for
// an empty list, so a successful write is always more than 0 bytes.
bool WriteSource(const QString& Path, const QString& Language, const TTexts& Texts) {
  QString Xml = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                    "<TS version=\"2.1\" language=\"%1\">\n<context>\n    <name>TMainFm</name>\n")
                    .arg(Language);
  // The three-argument arg() fills all places in one pass, so a %1 inside a text is not expanded
  // again.
  for (const auto& [Source, Translation] : Texts)
    Xml += QStringLiteral(
               "    <message>\n        <source>%1</source>\n        <translation%2>%3</translation>\n"
               "    </message>\n")
               .arg(Source, Translation.isEmpty() ? QStringLiteral(" type=\"unfinished\"") : QString(), Translation);
  Xml += QStringLiteral("</context>\n</TS>\n");
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Xml.toUtf8()) > 0;
}

}  // namespace

// The build's check of a catalogue that lrelease has made: each fault of
// a catalogue that would show the window half in the other language is
// found, and a whole one passes.
class TCatalogueCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void findsWhatTheWindowWouldShowWrong_data() {
    QTest::addColumn<QString>("Language");
    QTest::addColumn<TTexts>("Source");
    QTest::addColumn<TTexts>("BuiltFrom");
    QTest::addColumn<QStringList>("InTheCode");
    QTest::addColumn<QString>("Fault");
    const QString Save = QStringLiteral("Save"), Angle = QStringLiteral("角度"), Open = QStringLiteral("Open");
    // The Japanese catalogue leaves 角度 without a translation because the source text is already
    // Japanese; En does the same for "Save". The two "whole" rows prove that such gaps are not
    // faults.
    const TTexts Ja{{Save, QStringLiteral("保存")}, {Open, QStringLiteral("開く")}, {Angle, {}}};
    const TTexts En{{Save, {}}, {Angle, QStringLiteral("Angle")}};
    QTest::newRow("ja whole") << QStringLiteral("ja_JP") << Ja << Ja << QStringList{Save, Open, Angle} << QString();
    QTest::newRow("en whole") << QStringLiteral("en_US") << En << En << QStringList{Save, Angle} << QString();
    // Only "Open" may be reported: 角度 is absent from the built catalogue too, but its source entry
    // is unfinished.
    QTest::newRow("built cut short") << QStringLiteral("ja_JP") << Ja << TTexts{{Save, QStringLiteral("保存")}}
                                     << QStringList() << QStringLiteral("\"Open\": missing from the built catalogue");
    QTest::newRow("built from an older source")
        << QStringLiteral("ja_JP") << Ja << TTexts{{Save, QStringLiteral("セーブ")}, {Open, QStringLiteral("開く")}}
        << QStringList() << QStringLiteral("\"Save\": the built catalogue gives \"セーブ\"");
    // "Save" is untranslated in the source and absent from the build, yet must be reported once,
    // as not translated.
    QTest::newRow("English text left in Japanese")
        << QStringLiteral("ja_JP") << TTexts{{Save, {}}, {Open, QStringLiteral("開く")}}
        << TTexts{{Open, QStringLiteral("開く")}} << QStringList() << QStringLiteral("\"Save\": not translated");
    QTest::newRow("Japanese text left in English")
        << QStringLiteral("en_US") << TTexts{{Angle, {}}, {Open, QStringLiteral("Open a picture")}}
        << TTexts{{Open, QStringLiteral("Open a picture")}} << QStringList()
        << QStringLiteral("\"角度\": not translated");
    QTest::newRow("text in the code only")
        << QStringLiteral("ja_JP") << Ja << Ja << QStringList{Save, Open, Angle, QStringLiteral("Quit")}
        << QStringLiteral("\"Quit\": in the code, not in the catalogue");
    // The texts are those of the whole English row, so the language code is the only thing left to
    // fault.
    QTest::newRow("neither language") << QStringLiteral("de_DE") << En << En << QStringList()
                                      << QStringLiteral("is neither Japanese nor English");
  }
  void findsWhatTheWindowWouldShowWrong() {
    QFETCH(QString, Language);
    QFETCH(TTexts, Source);
    QFETCH(TTexts, BuiltFrom);
    QFETCH(QStringList, InTheCode);
    QFETCH(QString, Fault);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString SourcePath = Dir.filePath(QStringLiteral("source.ts"));
    const QString BuiltSource = Dir.filePath(QStringLiteral("built.ts"));
    const QString Built = Dir.filePath(QStringLiteral("built.qm"));
    QVERIFY(WriteSource(SourcePath, Language, Source));
    QVERIFY(WriteSource(BuiltSource, Language, BuiltFrom));
    QProcess Release;
    Release.start(QStringLiteral(SKEWPAVE_LRELEASE),
                  {QStringLiteral("-silent"), BuiltSource, QStringLiteral("-qm"), Built});
    // This is also false when lrelease cannot be started, so a missing tool fails here and not at
    // the exit code.
    QVERIFY(Release.waitForFinished(60000));
    QCOMPARE(Release.exitCode(), 0);
    QTranslator Catalogue;
    QVERIFY(Catalogue.load(Built));
    QString Scan;
    // Without texts from the code, Scan stays a null string and no third file is written.
    if (!InTheCode.isEmpty()) {
      Scan = Dir.filePath(QStringLiteral("scan.ts"));
      TTexts Texts;
      for (const QString& Text : InTheCode) Texts.append({Text, {}});
      QVERIFY(WriteSource(Scan, Language, Texts));
    }

    const QStringList Faults = TCatalogueCheck::Faults(SourcePath, Catalogue, Scan);
    if (Fault.isEmpty()) {
      QVERIFY2(Faults.isEmpty(), qPrintable(Faults.join(QLatin1Char('\n'))));
    } else {
      // Exactly one fault is wanted, so a second report about the same text fails the row; a
      // mismatch also returns before Faults[0] is read.
      QCOMPARE(Faults.size(), 1);
      QVERIFY2(Faults[0].contains(Fault), qPrintable(Faults[0]));
    }
  }

  void aMissingSourceIsAFault() {
    QTranslator Empty;
    // The translator is never loaded and the scan argument is left to its default; comparing the
    // whole list shows that nothing is reported after the unreadable source.
    const QStringList Faults = TCatalogueCheck::Faults(QStringLiteral("/nonexistent/skewpave_ja.ts"), Empty);
    QCOMPARE(Faults, QStringList{QStringLiteral("/nonexistent/skewpave_ja.ts: cannot be read")});
  }
};

}  // namespace skewpave

QTEST_GUILESS_MAIN(skewpave::TCatalogueCheckTest)
#include "CatalogueCheckTest.moc"
