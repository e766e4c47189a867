-- Demo database schema: the part of the Orbenza ERP database that DataSnap publishes.
--
-- Run on a fresh database created with DEFAULT CHARACTER SET WIN1252 over a
-- connection opened with SET NAMES UTF8 (this file is UTF-8). create-demo-db.sh
-- does both. Columns without an explicit charset get WIN1252, which is what the
-- server and the Android clients expect (single-byte "Ansi" strings).
--
-- Identifiers are unquoted on purpose: the application's SQL relies on the
-- upper-case names.

SET SQL DIALECT 3;
SET AUTODDL ON;

-- Lookup tables -----------------------------------------------------------

CREATE TABLE REGIOES (
    ID_REGIAO   INTEGER NOT NULL,
    CIDADE      VARCHAR(40),
    DISTRITO    VARCHAR(40),
    UF          CHAR(2),
    CONSTRAINT PK_REGIOES PRIMARY KEY (ID_REGIAO)
);

-- ES: 1 = outgoing (saída), 2 = incoming (entrada).
-- A sale is ES 1 / TIPO 1 / OPERACAO 1 / PROCESSO 1; a customer return is
-- ES 2 / TIPO 1 / OPERACAO 1 / PROCESSO 2. The dashboards filter on exactly these.
CREATE TABLE NATUREZA_OPERACAO (
    ID_NATUREZA INTEGER NOT NULL,
    DESCRICAO   VARCHAR(40),
    ES          SMALLINT,
    TIPO        SMALLINT,
    OPERACAO    SMALLINT,
    PROCESSO    SMALLINT,
    CONSTRAINT PK_NATUREZA_OPERACAO PRIMARY KEY (ID_NATUREZA)
);

CREATE TABLE ESPECIE_PGTO (
    ID_ESPECIE  INTEGER NOT NULL,
    DESCRICAO   VARCHAR(30),
    CONSTRAINT PK_ESPECIE_PGTO PRIMARY KEY (ID_ESPECIE)
);

CREATE TABLE MARCAS (
    ID_MARCA    INTEGER NOT NULL,
    DESCRICAO   VARCHAR(30),
    CONSTRAINT PK_MARCAS PRIMARY KEY (ID_MARCA)
);

-- People -----------------------------------------------------------------

-- STATUS: 1 = active (may log in from the app), 0 = inactive.
CREATE TABLE FUNCIONARIOS (
    ID_FUNCIONARIO INTEGER NOT NULL,
    NOME           VARCHAR(50),
    SENHA          VARCHAR(10),
    STATUS         SMALLINT,
    CONSTRAINT PK_FUNCIONARIOS PRIMARY KEY (ID_FUNCIONARIO)
);

-- TIPO: 1 = customer, 2 = supplier, 3 = carrier. ID 1 is "CONSUMIDOR FINAL".
-- ID_REGIAO has no foreign key: old ERP data carries codes of deleted regions.
CREATE TABLE CLIENTES (
    ID_CLIENTE    INTEGER NOT NULL,
    NOME          VARCHAR(60),
    DATA_UP       TIMESTAMP,
    DATA_CADASTRO DATE,
    CPF_CNPJ      VARCHAR(18),
    PESSOA        CHAR(1),
    TIPO          SMALLINT,
    ID_REGIAO     INTEGER,
    CONSTRAINT PK_CLIENTES PRIMARY KEY (ID_CLIENTE),
    CONSTRAINT CK_CLIENTES_PESSOA CHECK (PESSOA IN ('F', 'J'))
);

CREATE TABLE CLIENTES_DADOS (
    ID_CLIENTE  INTEGER NOT NULL,
    CEP         VARCHAR(9),
    ENDERECO    VARCHAR(60),
    NUMERO      VARCHAR(10),
    BAIRRO      VARCHAR(40),
    COMPLEMENTO VARCHAR(40),
    FONE_RES    VARCHAR(15),
    FONE_COM    VARCHAR(15),
    CELULAR     VARCHAR(15),
    CONSTRAINT PK_CLIENTES_DADOS PRIMARY KEY (ID_CLIENTE),
    CONSTRAINT FK_CLIENTES_DADOS_CLIENTE FOREIGN KEY (ID_CLIENTE)
        REFERENCES CLIENTES (ID_CLIENTE) ON DELETE CASCADE
);

-- Orders -----------------------------------------------------------------

-- TIPO: 1 = order, 2 = quotation, 3 = consignment.
-- STATUS: 0 = open, 1 = being invoiced, 2 = closed, 3 = cancelled.
-- ID_DEPTO / ID_CENTRO are department and cost-centre codes (1..3 / 1..4 in
-- the demo data); the ERP keeps those tables elsewhere.
-- No foreign keys here, like in the ERP: they would only slow the bulk load.
CREATE TABLE PEDIDOS (
    ID_PEDIDO       INTEGER NOT NULL,
    ID_CLIENTE      INTEGER,
    ID_NATUREZA     INTEGER,
    ID_ESPECIE      INTEGER,
    ID_MARCA        INTEGER,
    ID_DEPTO        INTEGER,
    ID_CENTRO       INTEGER,
    DATA_EMISSAO    DATE,
    DATA_VENCIMENTO DATE,
    VALOR_PEDIDO    DOUBLE PRECISION,
    TIPO            SMALLINT,
    STATUS          SMALLINT,
    CONSTRAINT PK_PEDIDOS PRIMARY KEY (ID_PEDIDO)
);

CREATE INDEX IX_PEDIDOS_VENCIMENTO ON PEDIDOS (DATA_VENCIMENTO);

-- Management summary shown on the app's start screen. Several rows may share
-- an ID (a group); VALOR1..VALOR5 are today / week / month / quarter / year.
CREATE TABLE RESUMO1 (
    ID        INTEGER NOT NULL,
    DESCRICAO VARCHAR(60) NOT NULL,
    TIPO      SMALLINT,
    VALOR1    NUMERIC(15,2),
    VALOR2    NUMERIC(15,2),
    VALOR3    NUMERIC(15,2),
    VALOR4    NUMERIC(15,2),
    VALOR5    NUMERIC(15,2)
);

-- Views for the charts ------------------------------------------------------

-- Closed sales with a short month label. The CAST on MES matters: a bare
-- string literal here would make MES a UTF8 column (the charset of the
-- connection that created the view). ANO must stay SMALLINT (EXTRACT's own
-- type, spelled out here): the declared length of MES || '/' || ANO counts 6
-- characters for a SMALLINT but 11 for an INTEGER. It is a WIN1252 VARCHAR(10).
CREATE VIEW L_VENDAS_MES (VALOR_PEDIDO, MES, ANO, DATA_VENCIMENTO, TIPO) AS
SELECT P.VALOR_PEDIDO,
       CAST(DECODE(EXTRACT(MONTH FROM P.DATA_VENCIMENTO),
                   1, 'JAN', 2, 'FEV', 3, 'MAR', 4, 'ABR', 5, 'MAI', 6, 'JUN',
                   7, 'JUL', 8, 'AGO', 9, 'SET', 10, 'OUT', 11, 'NOV', 12, 'DEZ')
            AS VARCHAR(3)),
       CAST(EXTRACT(YEAR FROM P.DATA_VENCIMENTO) AS SMALLINT),
       P.DATA_VENCIMENTO,
       P.TIPO
  FROM PEDIDOS P
  JOIN NATUREZA_OPERACAO N ON N.ID_NATUREZA = P.ID_NATUREZA
 WHERE P.STATUS = 2
   AND N.ES = 1 AND N.TIPO = 1 AND N.OPERACAO = 1 AND N.PROCESSO = 1;

-- Closed sales by brand.
CREATE VIEW L_VENDAS_MARCA (VALOR_PEDIDO, MARCA) AS
SELECT P.VALOR_PEDIDO, M.DESCRICAO
  FROM PEDIDOS P
  JOIN NATUREZA_OPERACAO N ON N.ID_NATUREZA = P.ID_NATUREZA
  JOIN MARCAS M ON M.ID_MARCA = P.ID_MARCA
 WHERE P.STATUS = 2
   AND N.ES = 1 AND N.TIPO = 1 AND N.OPERACAO = 1 AND N.PROCESSO = 1;

-- Management summary ---------------------------------------------------------

-- Totals for orders due between INI and FIM. DEPTO / CENTRO restrict to one
-- department / cost centre; NULL or 0 means all. Always returns the same
-- seven rows (zeros when nothing matches, e.g. when INI or FIM is NULL).
SET TERM ^ ;

CREATE PROCEDURE GERENCIA_RESUMO (
    INI    DATE,
    FIM    DATE,
    DEPTO  INTEGER,
    CENTRO INTEGER)
RETURNS (
    DESCRICAO  VARCHAR(40),
    QUANTIDADE INTEGER,
    VALOR      DOUBLE PRECISION)
AS
DECLARE VENDAS_QTD     INTEGER;
DECLARE VENDAS_VALOR   DOUBLE PRECISION;
DECLARE DEVOL_QTD      INTEGER;
DECLARE DEVOL_VALOR    DOUBLE PRECISION;
DECLARE ABERTOS_QTD    INTEGER;
DECLARE ABERTOS_VALOR  DOUBLE PRECISION;
DECLARE CANCEL_QTD     INTEGER;
DECLARE CANCEL_VALOR   DOUBLE PRECISION;
DECLARE CLIENTES_QTD   INTEGER;
BEGIN
    DEPTO = NULLIF(DEPTO, 0);
    CENTRO = NULLIF(CENTRO, 0);

    -- One pass over the due-date range; K classifies each order.
    SELECT COALESCE(SUM(IIF(K = 'V', 1, 0)), 0),
           COALESCE(SUM(IIF(K = 'V', VALOR_PEDIDO, 0)), 0),
           COALESCE(SUM(IIF(K = 'D', 1, 0)), 0),
           COALESCE(SUM(IIF(K = 'D', VALOR_PEDIDO, 0)), 0),
           COALESCE(SUM(IIF(STATUS IN (0, 1), 1, 0)), 0),
           COALESCE(SUM(IIF(STATUS IN (0, 1), VALOR_PEDIDO, 0)), 0),
           COALESCE(SUM(IIF(STATUS = 3, 1, 0)), 0),
           COALESCE(SUM(IIF(STATUS = 3, VALOR_PEDIDO, 0)), 0),
           COUNT(DISTINCT IIF(K = 'V', ID_CLIENTE, NULL))
      FROM (SELECT P.VALOR_PEDIDO, P.STATUS, P.ID_CLIENTE,
                   CASE
                     WHEN P.STATUS = 2 AND N.ES = 1 AND N.TIPO = 1
                          AND N.OPERACAO = 1 AND N.PROCESSO = 1 THEN 'V'
                     WHEN P.STATUS = 2 AND N.ES = 2 AND N.TIPO = 1
                          AND N.OPERACAO = 1 AND N.PROCESSO = 2 THEN 'D'
                   END AS K
              FROM PEDIDOS P
              LEFT JOIN NATUREZA_OPERACAO N ON N.ID_NATUREZA = P.ID_NATUREZA
             WHERE P.DATA_VENCIMENTO BETWEEN :INI AND :FIM
               AND (:DEPTO IS NULL OR P.ID_DEPTO = :DEPTO)
               AND (:CENTRO IS NULL OR P.ID_CENTRO = :CENTRO))
      INTO :VENDAS_QTD, :VENDAS_VALOR, :DEVOL_QTD, :DEVOL_VALOR,
           :ABERTOS_QTD, :ABERTOS_VALOR, :CANCEL_QTD, :CANCEL_VALOR,
           :CLIENTES_QTD;

    DESCRICAO = 'Vendas';
    QUANTIDADE = VENDAS_QTD;
    VALOR = VENDAS_VALOR;
    SUSPEND;

    DESCRICAO = 'Devoluções';
    QUANTIDADE = DEVOL_QTD;
    VALOR = DEVOL_VALOR;
    SUSPEND;

    DESCRICAO = 'Vendas líquidas';
    QUANTIDADE = VENDAS_QTD;
    VALOR = VENDAS_VALOR - DEVOL_VALOR;
    SUSPEND;

    DESCRICAO = 'Ticket médio';
    QUANTIDADE = VENDAS_QTD;
    VALOR = IIF(VENDAS_QTD > 0, VENDAS_VALOR / VENDAS_QTD, 0);
    SUSPEND;

    DESCRICAO = 'Clientes atendidos';
    QUANTIDADE = CLIENTES_QTD;
    VALOR = 0;
    SUSPEND;

    DESCRICAO = 'Pedidos em aberto';
    QUANTIDADE = ABERTOS_QTD;
    VALOR = ABERTOS_VALOR;
    SUSPEND;

    DESCRICAO = 'Pedidos cancelados';
    QUANTIDADE = CANCEL_QTD;
    VALOR = CANCEL_VALOR;
    SUSPEND;
END^

SET TERM ; ^

COMMIT;
