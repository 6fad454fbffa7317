<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The source texts are Chinese: an empty translation takes the place of the English one. -->
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
</TS>
