<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>THelpDlg</name>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>バージョン情報(&amp;A)...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMainFm</name>
    <message>
        <source>Skewpave</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BitMap File Read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BitMap File Write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OriginalBmp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TileBmp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1:1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>角度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>幅  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>高さ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>面積</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1/2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>skewpave::TMainFm</name>
    <message>
        <source>not enough memory to open this picture</source>
        <translation>メモリが足りないため、この画像を開けません</translation>
    </message>
    <message>
        <source>There is no tile to save yet: choose an angle in the list first.</source>
        <translation>保存するタイルがまだありません。先に一覧から角度を選んで下さい。</translation>
    </message>
    <message>
        <source>Saving the %1 × %2 tile…</source>
        <translation>%1 × %2 のタイルを保存しています…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>not enough memory to write the tile</source>
        <translation>メモリが足りないため、タイルを書き込めません</translation>
    </message>
    <message>
        <source>cannot write: %1</source>
        <translation>書き込めません: %1</translation>
    </message>
    <message>
        <source>There is no tile to copy yet: choose an angle in the list first.</source>
        <translation>コピーするタイルがまだありません。先に一覧から角度を選んで下さい。</translation>
    </message>
    <message>
        <source>The %1 × %2 tile is too large for the clipboard: save it as a file instead.</source>
        <translation>%1 × %2 のタイルはクリップボードには大きすぎます。ファイルに保存して下さい。</translation>
    </message>
    <message>
        <source>Copying the %1 × %2 tile…</source>
        <translation>%1 × %2 のタイルをコピーしています…</translation>
    </message>
    <message>
        <source>Not enough memory to copy the %1 × %2 tile.</source>
        <translation>メモリが足りないため、%1 × %2 のタイルをコピーできません。</translation>
    </message>
    <message>
        <source>Seam offset: %1 px</source>
        <translation>継ぎ目のずれ: %1 ピクセル</translation>
    </message>
    <message>
        <source>Not enough memory to show the %1 × %2 tile.</source>
        <translation>メモリが足りないため、%1 × %2 のタイルを表示できません。</translation>
    </message>
    <message>
        <source>The tile could not be rendered: %1</source>
        <translation>タイルを描けませんでした: %1</translation>
    </message>
    <message>
        <source>Background %1</source>
        <translation>背景 %1</translation>
    </message>
</context>
</TS>
