object TestForm: TTestForm
  Left = 100
  Top = 120
  BorderStyle = bsDialog
  Caption = 'Fenêtre d''essai'
  ClientHeight = 210
  ClientWidth = 447
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  FormStyle = fsStayOnTop
  OldCreateOrder = False
  OnCreate = FormCreate
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 36
    Top = 88
    Width = 385
    Height = 25
    Alignment = taCenter
    AutoSize = False
    Font.Height = -15
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Button1: TButton
    Left = 144
    Top = 136
    Width = 153
    Height = 25
    Caption = 'Appuyez'
    TabOrder = 1
    OnClick = Button1Click
  end
  object ProgressBar1: TProgressBar
    Left = 48
    Top = 40
    Width = 353
    Height = 17
    TabOrder = 0
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 50
    OnTimer = Timer1Timer
    Left = 72
    Top = 8
  end
end
