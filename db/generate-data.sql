-- Demo data for the schema in schema.sql. Deterministic: the same order count
-- and anchor date always give the same rows.
--
-- Parameters come from USER_SESSION context variables (create-demo-db.sh sets
-- them before including this file):
--   DEMO_ORDERS  number of orders (default 500); customers = max(60, orders / 20)
--   DEMO_ANCHOR  anchor date, 'YYYY-MM-DD' (default CURRENT_DATE)
-- Due dates fall between anchor - 200 and anchor + 30 days.
--
-- Expects empty tables and a connection with SET NAMES UTF8 (this file is UTF-8).
--
-- Random numbers: Park-Miller "minimal standard" generator,
--   s = s * 48271 mod (2^31 - 1),
-- which stays well inside BIGINT (Firebird raises an error on overflow
-- instead of wrapping, so the usual 64-bit LCGs are out).

SET AUTODDL ON;

-- Rebuilding the due-date index once after the load beats maintaining it row by row.
ALTER INDEX IX_PEDIDOS_VENCIMENTO INACTIVE;
COMMIT;

-- Fixed lookup data -----------------------------------------------------------

INSERT INTO REGIOES VALUES (1, 'Ribeirão Preto', 'Centro', 'SP');
INSERT INTO REGIOES VALUES (2, 'Ribeirão Preto', 'Bonfim Paulista', 'SP');
INSERT INTO REGIOES VALUES (3, 'São Paulo', 'Sé', 'SP');
INSERT INTO REGIOES VALUES (4, 'São Paulo', 'Pinheiros', 'SP');
INSERT INTO REGIOES VALUES (5, 'São Paulo', 'Santo Amaro', 'SP');
INSERT INTO REGIOES VALUES (6, 'Campinas', 'Sousas', 'SP');
INSERT INTO REGIOES VALUES (7, 'Campinas', 'Barão Geraldo', 'SP');
INSERT INTO REGIOES VALUES (8, 'São José do Rio Preto', 'Engenheiro Schmitt', 'SP');
INSERT INTO REGIOES VALUES (9, 'Franca', 'Centro', 'SP');
INSERT INTO REGIOES VALUES (10, 'Araraquara', 'Bueno de Andrada', 'SP');
INSERT INTO REGIOES VALUES (11, 'São Carlos', 'Água Vermelha', 'SP');
INSERT INTO REGIOES VALUES (12, 'Belo Horizonte', 'Venda Nova', 'MG');
INSERT INTO REGIOES VALUES (13, 'Uberlândia', 'Martinésia', 'MG');
INSERT INTO REGIOES VALUES (14, 'Uberaba', 'Ponte Alta', 'MG');
INSERT INTO REGIOES VALUES (15, 'Rio de Janeiro', 'Jacarepaguá', 'RJ');
INSERT INTO REGIOES VALUES (16, 'Niterói', 'Icaraí', 'RJ');
INSERT INTO REGIOES VALUES (17, 'Curitiba', 'Santa Felicidade', 'PR');
INSERT INTO REGIOES VALUES (18, 'Londrina', 'Maravilha', 'PR');
INSERT INTO REGIOES VALUES (19, 'Goiânia', 'Centro', 'GO');
INSERT INTO REGIOES VALUES (20, 'Brasília', 'Taguatinga', 'DF');
INSERT INTO REGIOES VALUES (21, 'Salvador', 'Itapuã', 'BA');
INSERT INTO REGIOES VALUES (22, 'Recife', 'Boa Viagem', 'PE');
INSERT INTO REGIOES VALUES (23, 'Fortaleza', 'Messejana', 'CE');
INSERT INTO REGIOES VALUES (24, 'Porto Alegre', 'Belém Novo', 'RS');
INSERT INTO REGIOES VALUES (25, 'Florianópolis', 'Ribeirão da Ilha', 'SC');
INSERT INTO REGIOES VALUES (26, 'Vitória', 'Jardim Camburi', 'ES');
INSERT INTO REGIOES VALUES (27, 'Cuiabá', 'Coxipó', 'MT');
INSERT INTO REGIOES VALUES (28, 'São Luís', 'Centro', 'MA');
INSERT INTO REGIOES VALUES (29, 'Poços de Caldas', NULL, 'MG');
INSERT INTO REGIOES VALUES (30, 'Jaboticabal', NULL, 'SP');

--                                                         ES TIPO OPER PROC
INSERT INTO NATUREZA_OPERACAO VALUES (1, 'Venda de mercadoria',          1, 1, 1, 1);
INSERT INTO NATUREZA_OPERACAO VALUES (2, 'Devolução de venda',           2, 1, 1, 2);
INSERT INTO NATUREZA_OPERACAO VALUES (3, 'Compra para comercialização',  2, 1, 2, 1);
INSERT INTO NATUREZA_OPERACAO VALUES (4, 'Devolução de compra',          1, 1, 2, 2);
INSERT INTO NATUREZA_OPERACAO VALUES (5, 'Remessa para conserto',        1, 2, 3, 1);
INSERT INTO NATUREZA_OPERACAO VALUES (6, 'Transferência entre filiais',  1, 2, 4, 1);
INSERT INTO NATUREZA_OPERACAO VALUES (7, 'Bonificação',                  1, 2, 1, 1);
INSERT INTO NATUREZA_OPERACAO VALUES (8, 'Venda de ativo imobilizado',   1, 1, 5, 1);

INSERT INTO ESPECIE_PGTO VALUES (1, 'Dinheiro');
INSERT INTO ESPECIE_PGTO VALUES (2, 'Cartão de Crédito');
INSERT INTO ESPECIE_PGTO VALUES (3, 'Cartão de Débito');
INSERT INTO ESPECIE_PGTO VALUES (4, 'Boleto Bancário');
INSERT INTO ESPECIE_PGTO VALUES (5, 'PIX');
INSERT INTO ESPECIE_PGTO VALUES (6, 'Cheque');
INSERT INTO ESPECIE_PGTO VALUES (7, 'Crediário');
INSERT INTO ESPECIE_PGTO VALUES (8, 'Vale-Alimentação');

INSERT INTO MARCAS VALUES (1, 'Café São Benedito');
INSERT INTO MARCAS VALUES (2, 'Laticínios Serra Azul');
INSERT INTO MARCAS VALUES (3, 'Doces Conceição');
INSERT INTO MARCAS VALUES (4, 'Aço Forte Ferramentas');
INSERT INTO MARCAS VALUES (5, 'Lavanda Pura');
INSERT INTO MARCAS VALUES (6, 'Sabor do Sertão');
INSERT INTO MARCAS VALUES (7, 'Tintas Arco-Íris');
INSERT INTO MARCAS VALUES (8, 'Têxtil Itajaí');
INSERT INTO MARCAS VALUES (9, 'Higiênica');
INSERT INTO MARCAS VALUES (10, 'Pão de Minas');
INSERT INTO MARCAS VALUES (11, 'Sem marca');

-- Names up to the full 50 characters, passwords up to the full 10.
INSERT INTO FUNCIONARIOS VALUES (1, 'Administrador', 'admin', 1);
INSERT INTO FUNCIONARIOS VALUES (2, 'João Batista Gonçalves', '1234', 1);
INSERT INTO FUNCIONARIOS VALUES (3, 'Maria da Conceição Araújo', 'maria2020', 1);
INSERT INTO FUNCIONARIOS VALUES (4, 'José Antônio Magalhães', 'jose', 1);
INSERT INTO FUNCIONARIOS VALUES (5, 'Ana Cláudia Simões', 'anaclau', 0);
INSERT INTO FUNCIONARIOS VALUES (6, 'Sebastião Ferreira Brandão', 's3b4st', 1);
INSERT INTO FUNCIONARIOS VALUES (7, 'Luíza Helena Guimarães', 'luiza', 1);
INSERT INTO FUNCIONARIOS VALUES (8, 'Fábio Júnior Patrício', 'fj123', 0);
INSERT INTO FUNCIONARIOS VALUES (9, 'Márcia Regina Assunção', 'Senha@2026', 1);
INSERT INTO FUNCIONARIOS VALUES (10, 'Vendedor Externo', '0000', 0);
INSERT INTO FUNCIONARIOS VALUES (11, 'Antônio Carlos de Souza Falcão', 'acsf', 1);
INSERT INTO FUNCIONARIOS VALUES (12, 'Conceição Aparecida dos Santos Romão Guimarães Luz', 'ca', 1);
INSERT INTO FUNCIONARIOS VALUES (13, 'Caixa 01', 'caixa', 1);
INSERT INTO FUNCIONARIOS VALUES (14, 'Estagiário', 'estagio', 0);

-- VALOR1..VALOR5: today / week / month / quarter / year. Some groups only
-- fill the first columns, as in the ERP.
INSERT INTO RESUMO1 VALUES (1, 'Vendas à vista',            1,  3250.40, 21480.90,  91230.15,  275400.80,  1102345.67);
INSERT INTO RESUMO1 VALUES (1, 'Vendas a prazo',            1,  5120.00, 33870.25, 142310.60,  431980.10,  1745210.03);
INSERT INTO RESUMO1 VALUES (2, 'Contas a receber',          2, 12450.00, 48320.75, 187650.30,  512300.00,  NULL);
INSERT INTO RESUMO1 VALUES (2, 'Contas a receber vencidas', 2,  1830.55,  6210.10,  22140.80,   61230.45,  NULL);
INSERT INTO RESUMO1 VALUES (3, 'Contas a pagar',            3,  8730.20, 39210.00, 165420.90,  480120.35,  NULL);
INSERT INTO RESUMO1 VALUES (3, 'Contas a pagar vencidas',   3,   420.00,  2310.45,   9870.00,   25430.10,  NULL);
INSERT INTO RESUMO1 VALUES (4, 'Estoque (preço de custo)',  4, 384120.75, NULL, NULL, NULL, NULL);
INSERT INTO RESUMO1 VALUES (4, 'Estoque (preço de venda)',  4, 612455.30, NULL, NULL, NULL, NULL);
INSERT INTO RESUMO1 VALUES (5, 'Cancelamentos',             1,     0.00,   980.00,   4310.25,   12870.90,    50123.44);
INSERT INTO RESUMO1 VALUES (5, 'Devoluções',                1,   215.90,  1730.40,   7650.10,   21980.00,    88410.75);
INSERT INTO RESUMO1 VALUES (6, 'Saldo bancário',            5, -1523.45, NULL, NULL, NULL, NULL);
INSERT INTO RESUMO1 VALUES (6, 'Saldo em caixa',            5,  2840.10, NULL, NULL, NULL, NULL);
INSERT INTO RESUMO1 VALUES (7, 'Comissões a pagar',         3,   310.25,  2145.80,   9120.40,   27360.00,   109870.55);
INSERT INTO RESUMO1 VALUES (7, 'Ticket médio',              1,   152.37,   148.90,    151.02,     149.75,      150.11);

COMMIT;

SET TERM ^ ;

-- Customers ---------------------------------------------------------------------

EXECUTE BLOCK AS
    DECLARE ORDERS INTEGER;
    DECLARE ANCHOR DATE;
    DECLARE N INTEGER;
    DECLARE I INTEGER = 1;
    DECLARE S BIGINT = 20240601;
    DECLARE FIRST_NAMES VARCHAR(2000) = 'João|José|Antônio|Francisco|Carlos|Paulo|Pedro|Lucas|Luiz|Marcos|Luís|Gabriel|Rafael|Daniel|Marcelo|Bruno|Eduardo|Felipe|Raimundo|Rodrigo|Sebastião|Fábio|Vinícius|Márcio|Maria|Ana|Francisca|Antônia|Adriana|Juliana|Márcia|Fernanda|Patrícia|Aline|Sandra|Camila|Amanda|Bruna|Jéssica|Letícia|Júlia|Luciana|Vanessa|Mariana|Conceição|Gabriela|Vera Lúcia|Cecília|Simone|Ângela';
    DECLARE SURNAMES VARCHAR(2000) = 'Silva|Santos|Oliveira|Souza|Rodrigues|Ferreira|Alves|Pereira|Lima|Gomes|Costa|Ribeiro|Martins|Carvalho|Almeida|Lopes|Soares|da Silva|dos Santos|de Souza|de Oliveira|da Conceição|de Araújo|Fernandes|Vieira|Barbosa|Rocha|Dias|Nascimento|Andrade|Moreira|Nunes|Marques|Machado|Mendes|Freitas|Cardoso|Ramos|Gonçalves|Santana|Teixeira|Araújo|Conceição|Magalhães|Simões|Brandão|Assunção|Guimarães|Romão|Falcão|Patrício|Estêvão|Câmara';
    -- Company names: PREFIX + MIDDLE + SUFFIX, '#' in MIDDLE becomes a surname.
    DECLARE PREFIXES VARCHAR(2000) = 'Mercado|Padaria|Comercial|Distribuidora|Auto Peças|Farmácia|Construtora|Açougue|Papelaria|Materiais de Construção|Transportadora|Supermercado|Panificadora|Drogaria|Empório|Hortifrúti';
    DECLARE MIDDLES VARCHAR(2000) = '#|#|# & Filhos|Irmãos #|São Jorge|Santa Luzia|Bom Jesus|São Judas Tadeu|Nossa Senhora Aparecida|Progresso|Estrela do Sul|União|Ribeirão|Sertãozinho';
    DECLARE SUFFIXES VARCHAR(2000) = 'Ltda|Ltda|ME|EIRELI|S/A|Ltda ME|EPP';
    DECLARE STREETS VARCHAR(2000) = 'Rua São Sebastião|Avenida Brasil|Rua Sete de Setembro|Rua Tiradentes|Avenida Getúlio Vargas|Rua Marechal Deodoro|Travessa da Conceição|Rua Barão de Mauá|Avenida Independência|Rua Dom Pedro II|Rua Quinze de Novembro|Alameda Santos|Rua João Pessoa|Rua Visconde de Inhaúma|Avenida Presidente Vargas|Rua General Osório|Rua Amador Bueno|Rodovia Anhanguera Km 312';
    DECLARE DISTRICTS VARCHAR(2000) = 'Centro|Centro|Jardim Paulista|Vila Tibério|Boa Vista|Santa Cecília|Jardim São Luiz|Campos Elíseos|Vila Nova|Alto da Boa Vista|Ipiranga|Santo Antônio|Jardim América|Parque São Jorge|Distrito Industrial';
    DECLARE COMPLEMENTS VARCHAR(2000) = 'Apto #|Apto # Bloco B|Sala #|Fundos|Casa #|Loja #|Galpão #|Próximo à praça|Esquina';
    DECLARE AREA_CODES VARCHAR(2000) = '16|16|16|11|11|19|17|21|31|41|51|62|71|81|85';
    DECLARE PESSOA CHAR(1);
    DECLARE NOME VARCHAR(60);
    DECLARE DOC VARCHAR(18);
    DECLARE CADASTRO DATE;
    DECLARE UP TIMESTAMP;
    DECLARE DDD VARCHAR(2);

    -- Lists are written '|'-separated for readability and turned once into
    -- fixed 30-character slots, so picking an item is a plain SUBSTRING
    -- (walking the separators on every pick made the customer loop twice as slow).
    DECLARE FUNCTION SLOTS (LIST VARCHAR(2000)) RETURNS VARCHAR(2000) AS
        DECLARE P INTEGER = 1;
        DECLARE Q INTEGER;
        DECLARE R VARCHAR(2000) = '';
    BEGIN
        WHILE (P <= CHAR_LENGTH(LIST) + 1) DO
        BEGIN
            Q = POSITION('|', LIST, P);
            IF (Q = 0) THEN Q = CHAR_LENGTH(LIST) + 1;
            R = R || RPAD(SUBSTRING(LIST FROM P FOR Q - P), 30);
            P = Q + 1;
        END
        RETURN R;
    END

    -- Item N (0-based, taken modulo the item count) of a SLOTS() list.
    DECLARE FUNCTION PICK (LIST VARCHAR(2000), N BIGINT) RETURNS VARCHAR(30) AS
    BEGIN
        RETURN TRIM(TRAILING FROM SUBSTRING(LIST FROM MOD(N, CHAR_LENGTH(LIST) / 30) * 30 + 1 FOR 30));
    END

    -- Mod-11 check digit as used by CPF (MAXW 11) and CNPJ (MAXW 9): weights
    -- 2, 3, ... from the rightmost digit, wrapping back to 2 after MAXW.
    DECLARE FUNCTION DV11 (NUM VARCHAR(14), MAXW INTEGER) RETURNS CHAR(1) AS
        DECLARE I INTEGER;
        DECLARE W INTEGER = 2;
        DECLARE T INTEGER = 0;
    BEGIN
        I = CHAR_LENGTH(NUM);
        WHILE (I > 0) DO
        BEGIN
            T = T + CAST(SUBSTRING(NUM FROM I FOR 1) AS INTEGER) * W;
            W = IIF(W = MAXW, 2, W + 1);
            I = I - 1;
        END
        T = 11 - MOD(T, 11);
        RETURN IIF(T >= 10, 0, T);
    END

    -- Zero-padded number with exactly LEN digits.
    DECLARE FUNCTION DIGITS (V BIGINT, LEN INTEGER) RETURNS VARCHAR(14) AS
    BEGIN
        RETURN LPAD(MOD(V, CAST(POWER(10, LEN) AS BIGINT)), LEN, '0');
    END
BEGIN
    ORDERS = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'DEMO_ORDERS') AS INTEGER), 500);
    ANCHOR = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'DEMO_ANCHOR') AS DATE), CURRENT_DATE);
    N = MAXVALUE(60, ORDERS / 20);

    FIRST_NAMES = SLOTS(FIRST_NAMES);
    SURNAMES = SLOTS(SURNAMES);
    PREFIXES = SLOTS(PREFIXES);
    MIDDLES = SLOTS(MIDDLES);
    SUFFIXES = SLOTS(SUFFIXES);
    STREETS = SLOTS(STREETS);
    DISTRICTS = SLOTS(DISTRICTS);
    COMPLEMENTS = SLOTS(COMPLEMENTS);
    AREA_CODES = SLOTS(AREA_CODES);

    -- The anonymous walk-in customer every sale without a name goes to.
    INSERT INTO CLIENTES (ID_CLIENTE, NOME, DATA_UP, DATA_CADASTRO, CPF_CNPJ, PESSOA, TIPO, ID_REGIAO)
    VALUES (1, 'CONSUMIDOR FINAL', DATEADD(HOUR, 8, CAST(:ANCHOR - 180 AS TIMESTAMP)),
            :ANCHOR - 3000, NULL, 'F', 1, 1);

    WHILE (I < N) DO
    BEGIN
        I = I + 1;

        S = MOD(S * 48271, 2147483647);
        PESSOA = IIF(MOD(S, 100) < 20, 'J', 'F');

        S = MOD(S * 48271, 2147483647);
        IF (PESSOA = 'F') THEN
        BEGIN
            NOME = PICK(FIRST_NAMES, S) || ' ' || PICK(SURNAMES, S / 311);
            S = MOD(S * 48271, 2147483647);
            IF (MOD(S, 3) > 0) THEN
                NOME = NOME || ' ' || PICK(SURNAMES, S / 3);
            S = MOD(S * 48271, 2147483647);
            DOC = DIGITS(S, 9);
            DOC = DOC || DV11(DOC, 11);
            DOC = DOC || DV11(DOC, 11);
            DOC = SUBSTRING(DOC FROM 1 FOR 3) || '.' || SUBSTRING(DOC FROM 4 FOR 3) || '.'
               || SUBSTRING(DOC FROM 7 FOR 3) || '-' || SUBSTRING(DOC FROM 10 FOR 2);
        END
        ELSE
        BEGIN
            NOME = PICK(PREFIXES, S) || ' '
                || REPLACE(PICK(MIDDLES, S / 17), '#', PICK(SURNAMES, S / 239)) || ' '
                || PICK(SUFFIXES, S / 3371);
            S = MOD(S * 48271, 2147483647);
            DOC = DIGITS(S, 8) || '0001';
            DOC = DOC || DV11(DOC, 9);
            DOC = DOC || DV11(DOC, 9);
            DOC = SUBSTRING(DOC FROM 1 FOR 2) || '.' || SUBSTRING(DOC FROM 3 FOR 3) || '.'
               || SUBSTRING(DOC FROM 6 FOR 3) || '/' || SUBSTRING(DOC FROM 9 FOR 4) || '-'
               || SUBSTRING(DOC FROM 13 FOR 2);
        END
        -- A few legacy records never had a document number.
        IF (MOD(S / 7, 100) < 4) THEN DOC = NULL;

        -- Registered up to ~8 years ago, last changed within the last 180 days,
        -- during office hours. Every 20th record was saved in the same batch as
        -- the previous one and carries the identical timestamp.
        S = MOD(S * 48271, 2147483647);
        CADASTRO = ANCHOR - 30 - MOD(S, 3000);
        IF (MOD(I, 20) <> 0) THEN
        BEGIN
            S = MOD(S * 48271, 2147483647);
            UP = DATEADD(SECOND, 28800 + MOD(S / 200, 36000),
                         CAST(MAXVALUE(CADASTRO, ANCHOR - MOD(S, 180)) AS TIMESTAMP));
        END
        ELSE
            CADASTRO = MINVALUE(CADASTRO, CAST(UP AS DATE));

        -- Mostly customers (TIPO 1); ~8% without a region, ~3% with the code of
        -- a region that no longer exists.
        S = MOD(S * 48271, 2147483647);
        INSERT INTO CLIENTES (ID_CLIENTE, NOME, DATA_UP, DATA_CADASTRO, CPF_CNPJ, PESSOA, TIPO, ID_REGIAO)
        VALUES (:I, LEFT(:NOME, 60), :UP, :CADASTRO, :DOC, :PESSOA,
                CAST(SUBSTRING('1111111111111111223' FROM MOD(:S, 19) + 1 FOR 1) AS SMALLINT),
                CASE WHEN MOD(:S / 19, 100) < 8 THEN NULL
                     WHEN MOD(:S / 19, 100) < 11 THEN 90 + MOD(:S / 1900, 5)
                     ELSE 1 + MOD(:S / 1900, 30) END);

        -- ~15% have no contact data at all.
        S = MOD(S * 48271, 2147483647);
        IF (MOD(S, 100) >= 15) THEN
        BEGIN
            DDD = PICK(AREA_CODES, S / 100);
            S = MOD(S * 48271, 2147483647);
            INSERT INTO CLIENTES_DADOS (ID_CLIENTE, CEP, ENDERECO, NUMERO, BAIRRO, COMPLEMENTO,
                                        FONE_RES, FONE_COM, CELULAR)
            VALUES (:I,
                    DIGITS(:S, 5) || '-' || DIGITS(:S / 100000, 3),
                    PICK(:STREETS, :S / 7),
                    IIF(MOD(:S, 20) = 0, 'S/N', CAST(1 + MOD(:S / 20, 3999) AS VARCHAR(10))),
                    PICK(:DISTRICTS, :S / 131),
                    IIF(MOD(:S / 3, 5) < 3, NULL,
                        REPLACE(PICK(:COMPLEMENTS, :S / 1709), '#', 1 + MOD(:S / 11, 120))),
                    IIF(MOD(:S / 13, 10) < 4, '(' || :DDD || ') 3' || DIGITS(:S / 17, 3) || '-' || DIGITS(:S / 23, 4), NULL),
                    IIF(MOD(:S / 29, 10) < 3, '(' || :DDD || ') 2' || DIGITS(:S / 31, 3) || '-' || DIGITS(:S / 37, 4), NULL),
                    IIF(MOD(:S / 41, 100) < 85, '(' || :DDD || ') 9' || DIGITS(:S / 43, 4) || '-' || DIGITS(:S / 47, 4), NULL));
        END
    END
END^

-- Orders ------------------------------------------------------------------------

-- Orders are numbered in issue order over the 200 days up to the anchor, as in
-- a real order book, so a due-date range touches neighbouring data pages
-- (randomly placed dates made the dashboard queries read the whole table).
-- The last 105 orders are a fixed pattern so the short dashboard windows are
-- never empty: each day from anchor - 7 to anchor + 7 gets seven closed
-- orders, four sales and three returns, on different payment kinds.
EXECUTE BLOCK AS
    DECLARE N INTEGER;
    DECLARE ANCHOR DATE;
    DECLARE CUSTOMERS INTEGER;
    DECLARE RANDOM_N INTEGER;
    DECLARE I INTEGER = 0;
    DECLARE S BIGINT = 19700101;
    DECLARE SLOT INTEGER;
    DECLARE CLIENTE INTEGER;
    DECLARE NATUREZA INTEGER;
    DECLARE ESPECIE INTEGER;
    DECLARE MARCA INTEGER;
    DECLARE EMISSAO DATE;
    DECLARE VENCIMENTO DATE;
    DECLARE VALOR DOUBLE PRECISION;
    DECLARE TIPO SMALLINT;
    DECLARE STATUS SMALLINT;
    DECLARE DEPTO INTEGER;
    DECLARE CENTRO INTEGER;
BEGIN
    N = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'DEMO_ORDERS') AS INTEGER), 500);
    ANCHOR = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'DEMO_ANCHOR') AS DATE), CURRENT_DATE);
    SELECT COUNT(*) FROM CLIENTES INTO CUSTOMERS;   -- IDs are 1..CUSTOMERS
    RANDOM_N = MAXVALUE(N - 15 * 7, 0);

    WHILE (I < N) DO
    BEGIN
        I = I + 1;

        -- Category columns are drawn from weighted digit strings: each digit
        -- is a value, repeated according to how common it should be.
        S = MOD(S * 48271, 2147483647);
        NATUREZA = SUBSTRING('1111111111111122345678' FROM MOD(S, 22) + 1 FOR 1);
        S = MOD(S * 48271, 2147483647);
        ESPECIE = SUBSTRING('11111222222333444455555678' FROM MOD(S, 26) + 1 FOR 1);
        S = MOD(S * 48271, 2147483647);
        STATUS = SUBSTRING('22222222222222220113' FROM MOD(S, 20) + 1 FOR 1);
        TIPO = SUBSTRING('11111111111111111223' FROM MOD(S / 20, 20) + 1 FOR 1);
        S = MOD(S * 48271, 2147483647);
        -- About one order in ten goes to the anonymous walk-in customer.
        CLIENTE = IIF(MOD(S, 10) = 0, 1, 2 + MOD(S / 10, CUSTOMERS - 1));
        S = MOD(S * 48271, 2147483647);
        -- Smaller ids are the better-selling brands.
        MARCA = 1 + MINVALUE(MOD(S, 11), MOD(S / 11, 11));
        DEPTO = 1 + MOD(S / 121, 3);
        CENTRO = 1 + MOD(S / 363, 4);
        S = MOD(S * 48271, 2147483647);
        -- R$ 5.00 .. 604.99, one order in twenty eight times bigger.
        VALOR = CAST(500 + MOD(S, 60000) AS DOUBLE PRECISION) / 100;
        IF (MOD(S / 60000, 20) = 0) THEN VALOR = VALOR * 8;

        IF (I <= RANDOM_N) THEN
        BEGIN
            EMISSAO = ANCHOR - 200 + (I - 1) * 201 / RANDOM_N;
            -- Cash, debit card and PIX are due at once, the rest in 15 or 30 days.
            VENCIMENTO = EMISSAO + IIF(ESPECIE IN (1, 3, 5), 0, 15 * (1 + MOD(S / 60000, 2)));
        END
        ELSE
        BEGIN
            SLOT = MOD(I - RANDOM_N - 1, 7);
            VENCIMENTO = ANCHOR - 7 + (I - RANDOM_N - 1) / 7;
            EMISSAO = MINVALUE(VENCIMENTO, ANCHOR);
            NATUREZA = SUBSTRING('1111222' FROM SLOT + 1 FOR 1);
            ESPECIE = SUBSTRING('1235125' FROM SLOT + 1 FOR 1);
            STATUS = 2;
            TIPO = 1;
        END

        INSERT INTO PEDIDOS (ID_PEDIDO, ID_CLIENTE, ID_NATUREZA, ID_ESPECIE, ID_MARCA,
                             ID_DEPTO, ID_CENTRO, DATA_EMISSAO, DATA_VENCIMENTO,
                             VALOR_PEDIDO, TIPO, STATUS)
        VALUES (:I, :CLIENTE, :NATUREZA, :ESPECIE, :MARCA,
                :DEPTO, :CENTRO, :EMISSAO, :VENCIMENTO,
                :VALOR, :TIPO, :STATUS);
    END
END^

SET TERM ; ^

COMMIT;

ALTER INDEX IX_PEDIDOS_VENCIMENTO ACTIVE;

-- The other indexes were built while the tables were empty; give the optimizer
-- real selectivities.
SET STATISTICS INDEX PK_PEDIDOS;
SET STATISTICS INDEX PK_CLIENTES;
SET STATISTICS INDEX PK_CLIENTES_DADOS;
SET STATISTICS INDEX FK_CLIENTES_DADOS_CLIENTE;

COMMIT;
